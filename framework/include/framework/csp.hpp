#pragma once
// The content security policy a page is served with: the configured policy,
// plus the page's script hashes and a fresh nonce for every placeholder the
// page text carries.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/assets.hpp"
#include "framework/result.hpp"

namespace fw {

// Written into a page at build time; each occurrence becomes its own nonce
// when the page is served.
inline constexpr std::string_view kStyleNoncePlaceholder = "__FW_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__FW_SCRIPT_NONCE__";

struct PolicedPage {
    std::string header;  // Content-Security-Policy
    std::string text;    // the page with its placeholders replaced
};

Result<PolicedPage> apply_csp(std::string_view policy, const std::vector<CspHash>& hashes, std::string_view page_text);

// An unsigned 64-bit number from the system's cryptographic random source.
Result<std::uint64_t> fresh_nonce();

}  // namespace fw
