#pragma once
// Shared by the asset tests: fixture tables built in the test, and readers of
// what the server sends.
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "framework/asset_server.hpp"
#include "framework/embedded_assets.hpp"

namespace assets_test {

inline constexpr std::string_view kOrigin = "app://localhost";
inline const std::string kPolicy = app_config::kCsp;

std::vector<std::uint8_t> brotli(std::string_view text);
std::string sha256_source(std::string_view bytes);  // "'sha256-<base64>'"
std::string text_of(const std::vector<std::uint8_t>& bytes);

// An asset table over data the test owns. Add everything, then call assets().
class FixtureTable {
public:
    FixtureTable() = default;
    FixtureTable(const FixtureTable&) = delete;
    FixtureTable& operator=(const FixtureTable&) = delete;

    FixtureTable& add(std::string key, std::vector<std::uint8_t> stored);
    FixtureTable& add_text(std::string key, std::string_view text) { return add(std::move(key), brotli(text)); }
    FixtureTable& global_hash(std::string value);
    FixtureTable& page_hash(std::string key, std::string value);
    fw::EmbeddedAssets assets();

private:
    std::deque<std::string> texts_;  // keys and hash values; stable addresses
    std::deque<std::vector<std::uint8_t>> streams_;
    std::vector<fw::AssetEntry> entries_;
    std::vector<fw::CspHash> global_;
    std::vector<std::pair<std::string_view, std::vector<fw::CspHash>>> page_lists_;
    std::vector<fw::PageHashes> pages_;
};

// The shape of the real page: a document with one nonce'd style element and
// two inline scripts, two module scripts and a style sheet.
struct FixtureSite {
    static constexpr std::string_view inline_one = "(()=>{self.loaded=1})();";
    static constexpr std::string_view inline_two =
        "\n  customElements.define('x-island', class extends HTMLElement {});\n";
    static std::string page();
    static constexpr std::string_view app_js = "import './react.js';console.log('app')";
    static constexpr std::string_view react_js = "export const react = 19;";
    static constexpr std::string_view css = "body{margin:0}";

    FixtureTable table;
    FixtureSite();
};

// Directive name -> sources, in header order.
std::map<std::string, std::vector<std::string>> parse_policy(std::string_view header);
// The page as stored: every nonce="<n>" put back to the placeholder.
std::string unnonced(std::string_view page);
std::vector<std::string> nonces_in(std::string_view page);
// Texts of <script> elements without src, as the browser would hash them.
std::vector<std::string> inline_scripts_of(std::string_view html);

}  // namespace assets_test
