// The policy header a page is served with, its nonces and hashes, and what
// happens when a stored stream does not decode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app_assets.hpp"
#include "assets.hpp"
#include "framework/csp.hpp"

using namespace assets_test;

namespace {

// Requests the path as an absolute URL on kOrigin under the fixture policy kPolicy, so the helpers
// below go through the same serve_asset call a real request does; the keys used here begin with
// '/', which keeps the joined text a URL on that origin.
fw::HttpResponse serve(const fw::Assets& assets, std::string_view path) {
    return fw::serve_asset(assets, kPolicy, kOrigin, std::string(kOrigin) + std::string(path));
}

std::string policy_of(const fw::HttpResponse& r) {
    const std::string* h = r.header("Content-Security-Policy");
    // An absent header becomes an empty string, so a page served without a policy fails the
    // comparisons below instead of dereferencing null.
    return h ? *h : std::string();
}

// The script files in the order the global list must have: by name, ignoring case.
std::vector<std::string> script_keys(const fw::Assets& assets) {
    std::vector<std::string> keys;
    assets.for_each([&](std::string_view key, std::span<const std::uint8_t>) {
        if (key.ends_with(".js")) keys.emplace_back(key);
    });
    // Sorting compares lowercased copies: "/B.js" and "/a.js" become "/b.js" and "/a.js", so
    // "/a.js" comes first, although plain byte order would put "/B.js" first because 'B' sorts
    // before 'a'. Keys equal but for case keep no fixed order, since std::sort is not stable.
    const auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    std::sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return lower(a) < lower(b); });
    return keys;
}

// Every hash the page's policy names is the digest of what is actually
// served: the script files in the global order, then the page's inline
// scripts in document order.
void check_page_policy(const fw::Assets& assets, std::size_t inline_count) {
    // The root path, not "/index.html", is what must come back as the page with its policy.
    const fw::HttpResponse page = serve(assets, "/");
    const std::string body = text_of(page.body);
    auto policy = parse_policy(policy_of(page));

    // The expected script-src list is 'self', then one hash per script file in the
    // case-insensitive order, then one per inline script in page order.
    std::vector<std::string> expected_scripts = {"'self'"};
    for (const std::string& key : script_keys(assets))
        expected_scripts.push_back(sha256_source(text_of(serve(assets, key).body)));
    const std::vector<std::string> inline_texts = inline_scripts_of(body);
    ASSERT_EQ(inline_texts.size(), inline_count);
    for (const std::string& text : inline_texts) expected_scripts.push_back(sha256_source(text));

    // Exactly one nonce may be in the body; the ASSERT also keeps the nonces[0] uses below in
    // range.
    const std::vector<std::string> nonces = nonces_in(body);
    ASSERT_EQ(nonces.size(), 1u);
    EXPECT_EQ(body.find(fw::kStyleNoncePlaceholder), std::string::npos);
    EXPECT_EQ(body.find(fw::kScriptNoncePlaceholder), std::string::npos);

    // Comparing whole maps means no extra directive may appear, and because the values are vectors
    // the order of sources within each directive counts as well.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"default-src", {"'self'"}},
        {"connect-src", {"'self'", "http://127.0.0.1:*"}},
        {"script-src", expected_scripts},
        {"style-src", {"'self'", "'nonce-" + nonces[0] + "'"}},
    };
    EXPECT_EQ(policy, expected);
    // The nonce in the header must be the one written into the style element's opening tag.
    EXPECT_NE(body.find("<style nonce=\"" + nonces[0] + "\">"), std::string::npos);
}

}  // namespace

TEST(PagePolicy, FixtureHashesMatchWhatIsServed) {
    FixtureSite site;
    const fw::EmbeddedAssets assets = site.table.assets();
    check_page_policy(assets, 2);
}

TEST(PagePolicy, GeneratedHashesMatchWhatIsServed) {
    const fw::EmbeddedAssets assets(app_assets::table());
    // Pins how many hashes the generated table lists for the page and for a script path before the
    // full check runs against the same table.
    ASSERT_EQ(assets.csp_hashes("/index.html").size(), 5u);
    ASSERT_EQ(assets.csp_hashes("/_astro/anything.js").size(), 3u);
    check_page_policy(assets, 2);
}

TEST(PagePolicy, EachServingDrawsFreshNonces) {
    const fw::EmbeddedAssets assets(app_assets::table());
    const fw::HttpResponse first = serve(assets, "/index.html"), second = serve(assets, "/index.html");
    const auto a = nonces_in(text_of(first.body)), b = nonces_in(text_of(second.body));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_NE(a, b);
    // The headers differ too, because each carries the nonce drawn for its own serving.
    EXPECT_NE(policy_of(first), policy_of(second));
}

TEST(PagePolicy, BuiltFromTheConfiguredPolicy) {
    const std::vector<fw::CspHash> hashes = {{fw::CspHash::Kind::Script, "'sha256-A'"},
                                             {fw::CspHash::Kind::Style, "'sha256-S'"},
                                             {fw::CspHash::Kind::Script, "'sha256-B'"}};
    const std::string style(fw::kStyleNoncePlaceholder), script(fw::kScriptNoncePlaceholder);
    struct Case {
        std::string name, policy;
        std::vector<fw::CspHash> hashes;
        std::string page;
        std::string header;  // N stands for each nonce, in order
    };
    // In the first case the hashes come A, S, B: script hashes keep that order in script-src, and
    // S joins style-src after the nonce. In the fourth, 'self' is appended after 'none', then two
    // script nonces precede 'sha256-A'.
    const std::vector<Case> cases = {
        {"directives created, 'self' first", "default-src 'self'", hashes, "<style nonce=\"" + style + "\">",
         "default-src 'self'; script-src 'self' 'sha256-A' 'sha256-B'; style-src 'self' 'nonce-N' 'sha256-S'"},
        {"pieces trimmed, spaces collapsed",
         "  default-src   'none' ;; img-src data:  ",
         {},
         "",
         "default-src 'none'; img-src data:"},
        {"'self' not repeated",
         "script-src https://cdn 'self'",
         {hashes[0]},
         "",
         "script-src https://cdn 'self' 'sha256-A'"},
        {"nonces in page order, before the hashes",
         "script-src 'none'",
         {hashes[0]},
         "<script nonce=\"" + script + "\"></script><style nonce=\"" + style + "\"><script nonce=\"" + script + "\">",
         "script-src 'none' 'self' 'nonce-N' 'nonce-N' 'sha256-A'; style-src 'self' 'nonce-N'"},
        {"nothing to add", "default-src 'self'", {}, "<p>no placeholders</p>", "default-src 'self'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fw::Result<fw::PolicedPage> out = fw::apply_csp(c.policy, c.hashes, c.page);
        ASSERT_TRUE(out.ok());
        // Nonces appear in the header in the order they replaced the placeholders.
        std::vector<std::string> in_page;
        // Collects each nonce value that follows nonce=" (7 characters) up to the closing quote,
        // in page order.
        for (std::size_t at = 0; (at = out->text.find("nonce=\"", at)) != std::string::npos;)
            at += 7, in_page.push_back(out->text.substr(at, out->text.find('"', at) - at));
        std::string header = out->header;
        std::vector<std::string> in_header;
        // Each header nonce is recorded and replaced by N so the header can be compared with the
        // case text; at += 9 then skips "'nonce-N'", which is 7 + 1 + 1 characters.
        for (std::size_t at = 0; (at = header.find("'nonce-", at)) != std::string::npos;) {
            const std::size_t end = header.find('\'', at + 7);
            in_header.push_back(header.substr(at + 7, end - at - 7));
            header.replace(at + 7, end - at - 7, "N");
            at += 9;
        }
        EXPECT_EQ(header, c.header);
        std::vector<std::string> sorted_page = in_page, sorted_header = in_header;
        // Sorted copies show that the page and the header carry the same set of nonces, whatever
        // their order.
        EXPECT_EQ(in_page.size(), in_header.size());
        std::sort(sorted_page.begin(), sorted_page.end());
        std::sort(sorted_header.begin(), sorted_header.end());
        EXPECT_EQ(sorted_page, sorted_header);
        // No two neighbours equal in the sorted list means every placeholder received its own
        // nonce.
        EXPECT_EQ(std::adjacent_find(sorted_page.begin(), sorted_page.end()), sorted_page.end());
        EXPECT_EQ(out->text.find("__FW_"), std::string::npos);
    }
}

TEST(PagePolicy, WithoutAPolicyThePageGoesOutAsStored) {
    FixtureSite site;
    const fw::EmbeddedAssets assets = site.table.assets();
    // With no policy configured there is no header and the body is byte for byte the stored page.
    const fw::HttpResponse page = fw::serve_asset(assets, std::nullopt, kOrigin, std::string(kOrigin) + "/");
    EXPECT_EQ(page.header("Content-Security-Policy"), nullptr);
    EXPECT_EQ(text_of(page.body), FixtureSite::page());
}

TEST(DamagedStreams, CountAsNoEntry) {
    // Four damaged stored forms: a stream two bytes short, one with every third byte from index 2
    // flipped, a valid stream followed by an extra zero byte, and no bytes at all.
    std::vector<std::uint8_t> cut = brotli(std::string(5000, 'x') + "tail");
    cut.resize(cut.size() - 2);
    std::vector<std::uint8_t> scrambled = brotli("console.log('a fairly ordinary script body')");
    for (std::size_t i = 2; i < scrambled.size(); i += 3) scrambled[i] ^= 0x5a;
    std::vector<std::uint8_t> trailing = brotli("ok");
    trailing.push_back(0);

    FixtureSite site;
    site.table.add("/cut.js", cut).add("/scrambled.js", scrambled).add("/trailing.js", trailing).add("/empty.js", {});
    const fw::EmbeddedAssets assets = site.table.assets();
    for (const std::string key : {"/cut.js", "/scrambled.js", "/trailing.js", "/empty.js"}) {
        SCOPED_TRACE(key);
        // A stream that does not decode reads as no entry, so serving it falls back to the page:
        // 200, text/html, with a policy.
        EXPECT_FALSE(assets.get(key).has_value());
        const fw::HttpResponse answer = serve(assets, key);
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(*answer.header("Content-Type"), "text/html");
        EXPECT_NE(answer.header("Content-Security-Policy"), nullptr);
        EXPECT_EQ(unnonced(text_of(answer.body)), FixtureSite::page());
    }
}

TEST(DamagedStreams, A500WhenEvenThePageDoesNotDecode) {
    std::vector<std::uint8_t> page = brotli(FixtureSite::page());
    // Cutting the page stream in half leaves no page to fall back on.
    page.resize(page.size() / 2);
    FixtureTable table;
    table.add_text("/app.js", "export {}").add("/index.html", page);
    const fw::EmbeddedAssets assets = table.assets();

    // A script that decodes is still served normally.
    EXPECT_EQ(serve(assets, "/app.js").status, 200);
    // The root, the page's own path and an unknown path all need the page, so each gets a 500
    // plain-text answer with a body and no policy.
    for (const std::string path : {"/", "/index.html", "/missing"}) {
        SCOPED_TRACE(path);
        const fw::HttpResponse answer = serve(assets, path);
        EXPECT_EQ(answer.status, 500);
        EXPECT_EQ(*answer.header("Content-Type"), "text/plain");
        EXPECT_EQ(answer.header("Content-Security-Policy"), nullptr);
        EXPECT_FALSE(answer.body.empty());
    }
}

TEST(EmbeddedAssets, LargeAssetsDecodeWhole) {
    // Far beyond one 4 KiB piece, and barely compressible.
    std::string text;
    // A fixed seed gives the same 300000 letters on every run, spread widely enough that the
    // compressed stream stays large.
    std::uint32_t x = 12345;
    for (int i = 0; i < 300000; ++i) x = x * 1103515245u + 12345u, text += char('a' + (x >> 16) % 26);
    FixtureTable table;
    table.add_text("/big.js", text);
    const fw::EmbeddedAssets assets = table.assets();
    EXPECT_EQ(text_of(*assets.get("/big.js")), text);
    // Key lookup is case-sensitive.
    EXPECT_FALSE(assets.get("/BIG.js").has_value());
}

TEST(EmbeddedAssets, ListsStoredFormsInTableOrder) {
    FixtureSite site;
    const fw::EmbeddedAssets assets = site.table.assets();
    std::vector<std::string> keys;
    // for_each hands over the stored bytes, which must equal brotli applied to the decoded text,
    // so the helper must compress exactly as the table does.
    assets.for_each([&](std::string_view key, std::span<const std::uint8_t> stored) {
        keys.emplace_back(key);
        EXPECT_EQ(std::vector<std::uint8_t>(stored.begin(), stored.end()), brotli(text_of(*assets.get(key))));
    });
    // Keys come in the order they were added to the table, not sorted.
    EXPECT_EQ(keys,
              (std::vector<std::string>{"/_astro/app.js", "/index.html", "/_astro/style.css", "/_astro/react.js"}));
}
