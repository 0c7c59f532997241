// A request path answered by the shell's real asset table and policy. The
// answer must be what the serving rules give (written out here once more, as
// plainly as they read), and every hash of the policy must be the SHA-256 of
// a text the web view receives (hashed as the embedder hashes).
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app_assets.hpp"
#include "app_config.hpp"
#include "encode.hpp"
#include "framework/asset_server.hpp"
#include "framework/csp.hpp"
#include "framework/embedded_assets.hpp"
#include "html.hpp"
#include "policy.hpp"
#include "property.hpp"

namespace {

constexpr std::string_view kOrigin = "app://localhost";
const std::optional<std::string> kPolicy = app_config::kCsp;

std::string text_of(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

struct Site {
    fw::EmbeddedAssets assets{app_assets::table()};
    std::map<std::string, std::string> decoded;   // key -> bytes
    std::vector<std::string> script_file_hashes;  // in the policy's order
    Site() {
        std::vector<std::string> scripts;
        assets.for_each([&](std::string_view key, std::span<const std::uint8_t>) {
            decoded[std::string(key)] = text_of(*assets.get(key));
            if (key.ends_with(".js")) scripts.emplace_back(key);
        });
        auto lowered = [](std::string s) {
            for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        std::sort(scripts.begin(), scripts.end(),
                  [&](const auto& a, const auto& b) { return lowered(a) < lowered(b); });
        for (const auto& key : scripts) script_file_hashes.push_back(embed::csp_sha256(decoded[key]));
    }
};

const Site& site() {
    static const Site s;
    return s;
}

int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Steps 1 to 4. The replacement of invalid UTF-8 is left out: every key of
// the table is ASCII, so it changes no lookup and no known name ending.
std::string path_of(std::string_view request) {
    std::string_view p = request.substr(0, request.find_first_of("?#"));
    if (p.ends_with('/')) p.remove_suffix(1);
    std::string decoded;
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '%' && i + 2 < p.size() && hex(p[i + 1]) >= 0 && hex(p[i + 2]) >= 0) {
            decoded += char(hex(p[i + 1]) * 16 + hex(p[i + 2]));
            i += 2;
        } else {
            decoded += p[i];
        }
    }
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    return decoded.empty() ? "index.html" : decoded;
}

// Step 5.
std::string key_of(const std::string& path) {
    std::string key, segment;
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (!segment.empty() && segment != ".") key += "/" + segment;
            segment.clear();
        } else {
            segment += path[i];
        }
    }
    return key.empty() ? "/" : key;
}

// Step 8's fallback: by the requested name's ending.
std::string type_by_name(const std::string& path) {
    std::string ext = path.substr(path.rfind('.') + 1);
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static const std::map<std::string, std::string> types = {
        {"html", "text/html"},   {"htm", "text/html"},         {"js", "text/javascript"}, {"mjs", "text/javascript"},
        {"css", "text/css"},     {"json", "application/json"}, {"svg", "image/svg+xml"},  {"png", "image/png"},
        {"jpg", "image/jpeg"},   {"jpeg", "image/jpeg"},       {"gif", "image/gif"},      {"webp", "image/webp"},
        {"ico", "image/x-icon"}, {"woff", "font/woff"},        {"woff2", "font/woff2"},   {"txt", "text/plain"}};
    auto it = types.find(ext);
    return it == types.end() ? "text/html" : it->second;
}

// The page as sent: each placeholder replaced, in order, by the nonce that
// the header names for it.
std::string page_with(const std::string& page, const std::vector<std::string>& style_sources) {
    std::vector<std::string> nonces;
    for (const auto& s : style_sources)
        if (s.starts_with("'nonce-") && s.ends_with("'")) nonces.push_back(s.substr(7, s.size() - 8));
    std::string out;
    std::size_t pos = 0, n = 0;
    for (std::size_t at; (at = page.find(fw::kStyleNoncePlaceholder, pos)) != std::string::npos;) {
        if (n == nonces.size()) fuzz::property_failed("a style placeholder has no nonce in the header");
        out += page.substr(pos, at - pos) + nonces[n++];
        pos = at + fw::kStyleNoncePlaceholder.size();
    }
    if (n != nonces.size()) fuzz::property_failed("the header names a nonce the page does not carry");
    return out + page.substr(pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Site& s = site();
    const std::string request(reinterpret_cast<const char*>(data), size);
    const fw::HttpResponse r = fw::serve_asset(s.assets, kPolicy, kOrigin, std::string(kOrigin) + request);

    // Steps 6 and 9: the first key that names an asset answers, with status 200.
    const std::string path = path_of(request), key = key_of(path);
    std::string answering = "/index.html";
    for (const std::string& k : {key, key + ".html", key + "/index.html"})
        if (s.decoded.count(k)) {
            answering = k;
            break;
        }
    const bool page = answering.ends_with(".html");
    if (r.status != 200) fuzz::property_failed("status other than 200");
    const std::size_t header_count = page ? 3 : 2;
    if (r.headers.size() != header_count) fuzz::property_failed("headers other than the three the rules name");
    const std::string* type = r.header("Content-Type");
    const std::string* cors = r.header("Access-Control-Allow-Origin");
    const std::string* policy = r.header("Content-Security-Policy");
    if (!type || !cors || *cors != kOrigin) fuzz::property_failed("type or allowed origin missing");
    if (bool(policy) != page) fuzz::property_failed("a policy header on other than a page, or none on a page");

    // Step 8: sniffed as HTML when the page answers, but never for ".svg".
    const std::string expected_type = page && !path.ends_with(".svg") ? "text/html" : type_by_name(path);
    if (*type != expected_type) fuzz::property_failed("content type");

    const std::string body = text_of(r.body);
    if (!page) {
        if (body != s.decoded.at(answering)) fuzz::property_failed("an asset sent changed");
        return 0;
    }
    const auto script_src = fuzz::directive(*policy, "script-src");
    const auto style_src = fuzz::directive(*policy, "style-src");
    if (!script_src || !style_src) fuzz::property_failed("the page's policy lacks script-src or style-src");
    if (body != page_with(s.decoded.at(answering), *style_src)) fuzz::property_failed("the page sent changed");

    std::vector<std::string> expected = s.script_file_hashes;
    auto inline_texts = embed::inline_scripts(body);
    if (!inline_texts) fuzz::property_failed("the page sent cannot be read");
    for (std::string_view text : *inline_texts) expected.push_back(embed::csp_sha256(text));
    if (fuzz::hashes_of(*script_src) != expected)
        fuzz::property_failed("a policy hash is not the SHA-256 of a text the web view receives");
    return 0;
}
