#pragma once
// Embedded web assets: exact-path lookup of decoded bytes, the policy hashes
// of a page, and enumeration of the stored (compressed) forms.
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace fw {

struct CspHash {
    enum class Kind { Script, Style };
    Kind kind;
    std::string_view value;  // "'sha256-<base64>'"
};

class Assets {
public:
    virtual ~Assets() = default;
    virtual std::optional<std::vector<std::uint8_t>> get(std::string_view key) const = 0;
    virtual std::vector<CspHash> csp_hashes(std::string_view key) const = 0;
    virtual void for_each(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& f) const = 0;
};

}  // namespace fw
