#pragma once
// The asset table the build generates from the page's dist folder, and the
// Assets implementation over it. The table refers to constant data only: the
// header is a few spans, cheap to copy and move between threads.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/assets.hpp"

namespace fw {

struct AssetEntry {
    std::string_view key;                  // "/index.html"
    std::span<const std::uint8_t> stored;  // a Brotli stream
};

struct PageHashes {
    std::string_view key;
    std::span<const CspHash> hashes;
};

struct AssetTable {
    std::span<const AssetEntry> entries;
    std::span<const CspHash> global_hashes;   // apply to every HTML asset
    std::span<const PageHashes> page_hashes;  // a page's own, after the global ones
};

class EmbeddedAssets final : public Assets {
public:
    explicit EmbeddedAssets(AssetTable table) : table_(table) {}

    // Decodes on every call: nothing decoded outlives the request.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const override;
    std::vector<CspHash> csp_hashes(std::string_view key) const override;
    void for_each(
        const std::function<void(std::string_view key, std::span<const std::uint8_t> stored)>& f) const override;

private:
    AssetTable table_;
};

// A whole Brotli stream, or nothing when it is damaged, cut short or followed
// by stray bytes.
std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace fw
