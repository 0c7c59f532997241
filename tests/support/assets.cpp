/*
 * Builds the test's own asset data and takes apart what the asset server sends. brotli and
 * sha256_source produce stored bytes and CSP hash sources, and FixtureTable keeps every key, byte
 * stream and hash in its own containers before handing fw::EmbeddedAssets a table built over them.
 * FixtureSite fills one such table shaped like the real page. parse_policy, unnonced, nonces_in
 * and inline_scripts_of read a served header or page so that tests can compare it with the
 * fixture.
 */
#include "assets.hpp"

#include <brotli/encode.h>
#ifdef _WIN32
// The system's SHA-256 and Base64; Debian has no mingw build of OpenSSL.
#include <windows.h>
#include <bcrypt.h>
#include <wincrypt.h>
#else
#include <openssl/evp.h>
#include <openssl/sha.h>
#endif

#include <regex>
#include <stdexcept>

#include "framework/csp.hpp"

namespace assets_test {

std::vector<std::uint8_t> brotli(std::string_view text) {
    // The buffer starts at the encoder's worst-case size plus some slack. size goes in as its
    // capacity and comes back as the bytes written, so the resize trims the rest.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                               reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()))
        throw std::runtime_error("brotli");
    out.resize(size);
    return out;
}

#ifdef _WIN32
std::string sha256_source(std::string_view bytes) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0)))
        throw std::runtime_error("BCryptOpenAlgorithmProvider");
    UCHAR digest[32];
    const NTSTATUS hashed = BCryptHash(alg, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                       static_cast<ULONG>(bytes.size()), digest, sizeof digest);
    BCryptCloseAlgorithmProvider(alg, 0);
    if (!BCRYPT_SUCCESS(hashed)) throw std::runtime_error("BCryptHash");
    // A 32-byte digest encodes to 44 Base64 characters, so 64 leaves room for the terminator.
    char b64[64];
    DWORD n = sizeof b64;  // in: room including the terminator; out: length without it
    if (!CryptBinaryToStringA(digest, sizeof digest, CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF, b64, &n))
        throw std::runtime_error("CryptBinaryToStringA");
    return "'sha256-" + std::string(b64, n) + "'";
}
#else
std::string sha256_source(std::string_view bytes) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
    unsigned char b64[64];
    // EVP_EncodeBlock returns the encoded length without the terminator it also writes, which is
    // 44 for a 32-byte digest.
    const int n = EVP_EncodeBlock(b64, digest, sizeof digest);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), std::size_t(n)) + "'";
}
#endif

std::string text_of(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

FixtureTable& FixtureTable::add(std::string key, std::vector<std::uint8_t> stored) {
    // Key and bytes go into deques first, and the entry is made from those elements, whose
    // addresses stay fixed as later ones are added.
    const std::string& k = texts_.emplace_back(std::move(key));
    const std::vector<std::uint8_t>& s = streams_.emplace_back(std::move(stored));
    entries_.push_back(fw::AssetEntry{k, s});
    return *this;
}

FixtureTable& FixtureTable::global_hash(std::string value) {
    global_.push_back({fw::CspHash::Kind::Script, texts_.emplace_back(std::move(value))});
    return *this;
}

FixtureTable& FixtureTable::page_hash(std::string key, std::string value) {
    const fw::CspHash h{fw::CspHash::Kind::Script, texts_.emplace_back(std::move(value))};
    // Hashes are grouped by page key: two calls for "/index.html" give one list of two hashes, and
    // the key is stored only the first time.
    for (auto& [k, list] : page_lists_)
        if (k == key) {
            list.push_back(h);
            return *this;
        }
    page_lists_.emplace_back(texts_.emplace_back(std::move(key)), std::vector<fw::CspHash>{h});
    return *this;
}

fw::EmbeddedAssets FixtureTable::assets() {
    // pages_ is rebuilt from page_lists_ on every call, so calling assets() twice does not repeat
    // a page.
    pages_.clear();
    for (const auto& [k, list] : page_lists_) pages_.push_back(fw::PageHashes{k, list});
    return fw::EmbeddedAssets(fw::AssetTable{entries_, global_, pages_});
}

std::string FixtureSite::page() {
    // The style's nonce is the placeholder, as in the stored page, and the inline scripts sit
    // between bare script tags, so inline_scripts_of returns exactly inline_one and inline_two.
    return "<!DOCTYPE html><html lang=\"es\"><head><link rel=\"stylesheet\" href=\"/_astro/style.css\"></head>"
           "<body><style nonce=\"" +
           std::string(fw::kStyleNoncePlaceholder) +
           "\">x-island{display:contents}</style>"
           "<script>" +
           std::string(inline_one) + "</script><script>" + std::string(inline_two) +
           "</script><x-island component-url=\"/_astro/app.js\"><main>Iniciando…</main></x-island></body></html>";
}

FixtureSite::FixtureSite() {
    table.add_text("/_astro/app.js", app_js)
        .add_text("/index.html", page())
        .add_text("/_astro/style.css", css)
        .add_text("/_astro/react.js", react_js)
        .global_hash(sha256_source(app_js))
        .global_hash(sha256_source(react_js))
        .page_hash("/index.html", sha256_source(inline_one))
        .page_hash("/index.html", sha256_source(inline_two));
}

std::map<std::string, std::vector<std::string>> parse_policy(std::string_view header) {
    std::map<std::string, std::vector<std::string>> out;
    std::size_t start = 0;
    // Pieces are split at "; " and words at single spaces. Example: "default-src 'self'; img-src
    // data: blob:" gives default-src -> ['self'] and img-src -> [data:, blob:]. After the last
    // piece, start becomes size + 2 and the loop ends.
    while (start <= header.size()) {
        auto end = header.find("; ", start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view piece = header.substr(start, end - start);
        std::vector<std::string> words;
        // The loop runs at least once, so words is never empty. An empty piece yields a directive
        // named "" with no sources, and a directive named twice keeps its later sources.
        for (std::size_t w = 0; w <= piece.size();) {
            auto sp = piece.find(' ', w);
            if (sp == std::string_view::npos) sp = piece.size();
            words.emplace_back(piece.substr(w, sp - w));
            w = sp + 1;
        }
        const std::string name = words.front();
        words.erase(words.begin());
        out[name] = words;
        start = end + 2;
    }
    return out;
}

std::string unnonced(std::string_view page) {
    // Only nonces made of digits are matched and put back to the placeholder.
    static const std::regex nonce("nonce=\"[0-9]+\"");
    return std::regex_replace(std::string(page), nonce, "nonce=\"" + std::string(fw::kStyleNoncePlaceholder) + "\"");
}

std::vector<std::string> nonces_in(std::string_view page) {
    static const std::regex nonce("nonce=\"([0-9]+)\"");
    std::vector<std::string> out;
    const std::string text(page);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), nonce); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    return out;
}

std::vector<std::string> inline_scripts_of(std::string_view html) {
    // Good enough for a built page: no ">" inside the script tags' attributes.
    std::vector<std::string> out;
    for (std::size_t at = html.find("<script"); at != std::string_view::npos; at = html.find("<script", at + 1)) {
        const auto open_end = html.find('>', at);
        const auto close = html.find("</script>", open_end);
        if (open_end == std::string_view::npos || close == std::string_view::npos) break;
        const std::string_view tag = html.substr(at, open_end - at);
        // An opening tag containing " src=" is skipped. Example: "<script>a</script><script
        // src=x></script>" gives just "a".
        if (tag.find(" src=") == std::string_view::npos)
            out.emplace_back(html.substr(open_end + 1, close - open_end - 1));
        // The next search starts after this element's closing tag, so text inside a script is not
        // taken for a new tag.
        at = close;
    }
    return out;
}

}  // namespace assets_test
