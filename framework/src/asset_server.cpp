/*
 * Turns a page request URL into a response built from the bundled assets. serve_asset strips the
 * origin, query and fragment, percent-decodes the path and normalises it into a lookup key.
 * look_up then tries a few fallbacks for that key, ending at the root page. When a policy is
 * configured, HTML found this way goes through apply_csp, which fills the nonce placeholders and
 * yields the Content-Security-Policy header; other assets are sent as stored. The Content-Type
 * comes from sniffing the bytes sent, with the requested name's extension as the fallback.
 */
#include "framework/asset_server.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "framework/csp.hpp"
#include "framework/utf8.hpp"

namespace fw {

// The header name must match exactly, including case; the first header with that name wins, and
// nullptr means there is none.
const std::string* HttpResponse::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (n == name) return &v;
    return nullptr;
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Each maximal ill-formed subsequence becomes one U+FFFD, as browsers decode.
std::string utf8_lossy(std::string_view in) {
    using Step = utf8::Decoder::Step;
    std::string out;
    out.reserve(in.size());
    utf8::Decoder decoder;
    std::size_t start = 0;  // where the sequence being decoded began
    // start is reset only between sequences, so on a character step the range from start to i is
    // the whole well-formed sequence and is copied unchanged.
    for (std::size_t i = 0; i < in.size();) {
        if (!decoder.in_sequence()) start = i;
        switch (decoder.feed(static_cast<unsigned char>(in[i]))) {
            case Step::more: ++i; break;
            case Step::character:
                ++i;
                out.append(in.substr(start, i - start));
                break;
            case Step::invalid:
                ++i;
                out.append(kReplacement);
                break;
            // i is not advanced here, so the same byte is fed again on the next round.
            case Step::broken:
                // The byte that broke the sequence may begin the next one.
                out.append(kReplacement);
                break;
        }
    }
    if (decoder.in_sequence()) out.append(kReplacement);
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" not followed by two hex digits stays as written.
std::string percent_decode(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A '%' needs two characters after it: "%41" becomes "A", while "%zz", or "%4" at the end,
        // is copied byte for byte. Decoded bytes may not be valid UTF-8; utf8_lossy replaces
        // those.
        if (in[i] == '%' && i + 2 < in.size()) {
            const int h = hex_value(in[i + 1]), l = hex_value(in[i + 2]);
            if (h >= 0 && l >= 0) {
                out += char(h * 16 + l);
                i += 2;
                continue;
            }
        }
        out += in[i];
    }
    return utf8_lossy(out);
}

// The request's path relative to the root: "index.html" for the root itself.
std::string request_path(std::string_view origin, std::string_view url) {
    std::string_view path;
    if (url.starts_with(origin)) {
        path = url.substr(origin.size());
        path = path.substr(0, path.find_first_of("?#"));
    }
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (decoded.starts_with('/')) decoded.erase(0, 1);
    if (decoded.empty()) decoded = "index.html";
    return decoded;
}

// Read as a path below a root, with both separators; ".." is kept, which is
// harmless since a key is only ever compared, never opened.
std::string asset_key(std::string_view path) {
    std::string key;
    std::size_t start = 0;
    // Using <= lets the segment after the last separator be read; a trailing separator yields an
    // empty last segment, which is skipped. Example: "a\\.\\b//c" becomes "/a/b/c", and "" or "."
    // becomes "/".
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") {
            key += '/';
            key += segment;
        }
        start = end + 1;
    }
    return key.empty() ? std::string("/") : key;
}

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

bool looks_like_html(std::string_view text) {
    const auto b = text.find_first_not_of("\t\n\f\r ");
    if (b == std::string_view::npos) return false;
    text.remove_prefix(b);
    static constexpr std::array<std::string_view, 17> openings = {
        "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
        "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<!--"};
    for (std::string_view tag : openings) {
        // A tag counts only when a space or '>' follows it: "<a>" and "<p class" match, while
        // "<abbr" or a bare "<b" at the end of the text do not.
        if (!starts_with_nocase(text, tag) || text.size() == tag.size()) continue;
        const char next = text[tag.size()];
        if (next == ' ' || next == '>') return true;
    }
    return false;
}

std::optional<std::string_view> sniff(std::string_view bytes) {
    struct Signature {
        std::size_t at;
        std::string_view magic;
        std::string_view type;
    };
    using namespace std::string_view_literals;
    static constexpr std::array<Signature, 10> signatures = {{
        {0, "\x89PNG\r\n\x1a\n"sv, "image/png"},
        {0, "\xFF\xD8\xFF"sv, "image/jpeg"},
        {0, "GIF87a"sv, "image/gif"},
        {0, "GIF89a"sv, "image/gif"},
        {8, "WEBP"sv, "image/webp"},
        {0, "\0\0\1\0"sv, "image/x-icon"},
        {0, "%PDF-"sv, "application/pdf"},
        {0, "wOFF"sv, "font/woff"},
        {0, "wOF2"sv, "font/woff2"},
        {0, "\0asm"sv, "application/wasm"},
    }};
    // Offset-8 signatures also require "RIFF" at the start, so "WEBP" is recognised only inside a
    // RIFF container. The first match in table order wins, and HTML detection runs only when no
    // binary signature matched.
    for (const Signature& s : signatures)
        if (bytes.size() >= s.at + s.magic.size() && bytes.substr(s.at, s.magic.size()) == s.magic &&
            (s.at == 0 || bytes.starts_with("RIFF")))
            return s.type;
    if (looks_like_html(bytes)) return "text/html";
    return std::nullopt;
}

std::string_view type_by_name(std::string_view path) {
    std::string ext(path.substr(path.rfind('.') + 1));  // the whole name when there is no "."
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> types = {{
        {"html", "text/html"},
        {"htm", "text/html"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"css", "text/css"},
        {"json", "application/json"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"txt", "text/plain"},
    }};
    for (const auto& [e, type] : types)
        if (e == ext) return type;
    // An extension missing from the table, or a name without a dot, is served as HTML.
    return "text/html";
}

std::string content_type(std::string_view requested, std::string_view bytes) {
    // Sniffing is skipped for SVG, since an SVG opening with a "<!-- " comment would be sniffed as
    // HTML. The type follows the requested path, not the key that was found: a request for "about"
    // served from "/about.html" gets text/html only through the default.
    if (!requested.ends_with(".svg"))
        if (auto t = sniff(bytes); t && *t != "text/plain") return std::string(*t);
    return std::string(type_by_name(requested));
}

struct Found {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

std::optional<Found> look_up(const Assets& assets, const std::string& key) {
    const std::string page = "/index.html";
    // Candidates are tried in order. Example: key "/docs" tries "/docs", "/docs.html",
    // "/docs/index.html" and then "/index.html", so an unknown path falls back to the root page
    // and only a bundle without it fails.
    for (const std::string& k : {key, key + ".html", key + "/index.html", page})
        if (auto bytes = assets.get(k)) return Found{k, std::move(*bytes)};
    return std::nullopt;
}

HttpResponse failure(std::string text) {
    HttpResponse r;
    r.status = 500;
    r.headers = {{"Content-Type", "text/plain"}};
    r.body.assign(text.begin(), text.end());
    return r;
}

}  // namespace

HttpResponse serve_asset(const Assets& assets, const std::optional<std::string>& csp, std::string_view origin,
                         std::string_view url) {
    const std::string path = request_path(origin, url);
    std::optional<Found> found = look_up(assets, asset_key(path));
    if (!found) return failure("asset not found: /index.html");

    HttpResponse r;
    std::optional<std::string> policy_header;
    // The page bytes are made valid UTF-8 before the placeholders are searched. The CSP hashes are
    // looked up under the key that was found, not under the requested path.
    if (found->key.ends_with(".html") && csp) {
        const std::string text = utf8_lossy({reinterpret_cast<const char*>(found->bytes.data()), found->bytes.size()});
        Result<PolicedPage> page = apply_csp(*csp, assets.csp_hashes(found->key), text);
        if (!page) return failure(page.error().message);
        policy_header = std::move(page->header);
        r.body.assign(page->text.begin(), page->text.end());
    } else {
        r.body = std::move(found->bytes);
    }

    // Sniffing sees the body actually sent, which for a policed page is the rewritten text. CORS
    // is opened to the origin the request was served under.
    const std::string_view sent(reinterpret_cast<const char*>(r.body.data()), r.body.size());
    r.headers.emplace_back("Content-Type", content_type(path, sent));
    r.headers.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    if (policy_header) r.headers.emplace_back("Content-Security-Policy", std::move(*policy_header));
    return r;
}

}  // namespace fw
