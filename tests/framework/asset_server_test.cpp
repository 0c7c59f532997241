// How request addresses map to assets, types and policy headers: one table of
// requests, run over a fixture table and over the table built from ui/dist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "app_assets.hpp"
#include "assets.hpp"

using namespace assets_test;

namespace {

// The assets under test and the keys of one script and one style sheet in them, from which
// requests derives its address variants.
struct Site {
    const fw::Assets& assets;
    std::string script;  // "/_astro/<name>.js"
    std::string style;   // "/_astro/<name>.css"
};

struct Request {
    std::string name;
    std::string url;
    std::string answering_key;
    std::string type;
    bool policy;
};

// Splits the script key at its last "/" into folder and file, and percent-encodes the file's first
// and the key's last character. For example, "/_astro/react.js" gives folder "/_astro/", file
// "react.js", encoded "%72" and encoded_last "%73".
std::vector<Request> requests(const Site& site) {
    const std::string o(kOrigin);
    const std::string page = "/index.html";
    const std::string& js = site.script;
    const std::size_t slash = js.rfind('/');
    const std::string folder = js.substr(0, slash + 1), file = js.substr(slash + 1);
    // Four bytes hold "%XX" and the terminator that snprintf writes.
    char encoded[4], encoded_last[4];
    std::snprintf(encoded, sizeof encoded, "%%%02X", static_cast<unsigned char>(file[0]));
    std::snprintf(encoded_last, sizeof encoded_last, "%%%02X", static_cast<unsigned char>(js.back()));
    std::string upper_page = page;
    for (char& c : upper_page) c = char(std::toupper(static_cast<unsigned char>(c)));

    // Each row names the key whose bytes should answer, the Content-Type, and whether a
    // Content-Security-Policy header comes back. Addresses that match no asset fall back to the
    // page, with the HTML type and the policy.
    return {
        {"root", o + "/", page, "text/html", true},
        {"bare origin", o, page, "text/html", true},
        {"page with query and fragment", o + page + "?a=1&b=/x#top", page, "text/html", true},
        {"page without its ending", o + "/index", page, "text/html", true},
        {"script", o + js, js, "text/javascript", false},
        {"script with one trailing slash", o + js + "/", js, "text/javascript", false},
        {"script with its separator doubled", o + folder + "/" + file, js, "text/javascript", false},
        {"script with a letter percent-encoded", o + folder + encoded + file.substr(1), js, "text/javascript", false},
        // The escape is the request's last three characters.
        {"script with its last letter percent-encoded", o + js.substr(0, js.size() - 1) + encoded_last, js,
         "text/javascript", false},
        {"script behind a dot segment", o + folder + "./" + file, js, "text/javascript", false},
        {"script with a backslash separator", o + folder.substr(0, folder.size() - 1) + "%5C" + file, js,
         "text/javascript", false},
        {"style sheet", o + site.style, site.style, "text/css", false},
        {"page path in capitals", o + upper_page, page, "text/html", true},
        {"folder path", o + folder, page, "text/html", true},
        {"unknown name ending in .js", o + folder + "missing.js", page, "text/html", true},
        // Empty segments vanish from the key, but the type follows the name as
        // requested, whose last part is then "js/".
        {"script with two trailing slashes", o + js + "//", js, "text/html", false},
        {"another origin", "http://127.0.0.1:1" + js, page, "text/html", true},
    };
}

void check_serving_rules(const Site& site) {
    // The stored page is copied once. Served pages are compared after passing through unnonced,
    // not byte for byte as other assets are.
    const std::vector<std::uint8_t> stored_page = *site.assets.get("/index.html");
    for (const Request& r : requests(site)) {
        SCOPED_TRACE(r.name + ": " + r.url);
        const fw::HttpResponse answer = fw::serve_asset(site.assets, kPolicy, kOrigin, r.url);
        // Every row, including unknown names and another origin, expects status 200. No case
        // expects a miss.
        EXPECT_EQ(answer.status, 200);
        ASSERT_NE(answer.header("Content-Type"), nullptr);
        EXPECT_EQ(*answer.header("Content-Type"), r.type);
        ASSERT_NE(answer.header("Access-Control-Allow-Origin"), nullptr);
        EXPECT_EQ(*answer.header("Access-Control-Allow-Origin"), kOrigin);
        EXPECT_EQ(answer.header("Content-Security-Policy") != nullptr, r.policy);
        // No response in the table carries Cache-Control.
        EXPECT_EQ(answer.header("Cache-Control"), nullptr);
        if (r.answering_key == "/index.html") EXPECT_EQ(unnonced(text_of(answer.body)), text_of(stored_page));
        else EXPECT_EQ(answer.body, *site.assets.get(r.answering_key));
    }
}

// Returns the first key in for_each order that ends as asked, or an empty string if none does. The
// callers assert that the result is not empty.
std::string first_key_ending(const fw::Assets& assets, std::string_view ending) {
    std::string found;
    assets.for_each([&](std::string_view key, std::span<const std::uint8_t>) {
        if (found.empty() && key.ends_with(ending)) found = key;
    });
    return found;
}

}  // namespace

TEST(AssetServing, FixtureTableFollowsTheRules) {
    FixtureSite site;
    const fw::EmbeddedAssets assets = site.table.assets();
    check_serving_rules({assets, "/_astro/react.js", "/_astro/style.css"});
}

TEST(AssetServing, GeneratedTableFollowsTheRules) {
    const fw::EmbeddedAssets assets(app_assets::table());
    // Names in the generated table are not fixed, so the script and the sheet are found by their
    // endings.
    const std::string script = first_key_ending(assets, ".js"), style = first_key_ending(assets, ".css");
    ASSERT_FALSE(script.empty());
    ASSERT_FALSE(style.empty());
    check_serving_rules({assets, script, style});
}

TEST(AssetServing, GeneratedTableServesEveryAssetWithItsType) {
    const fw::EmbeddedAssets assets(app_assets::table());
    int scripts = 0, sheets = 0, pages = 0;
    assets.for_each([&](std::string_view key, std::span<const std::uint8_t>) {
        SCOPED_TRACE(std::string(key));
        const fw::HttpResponse answer =
            fw::serve_asset(assets, kPolicy, kOrigin, std::string(kOrigin) + std::string(key));
        const std::string type = *answer.header("Content-Type");
        const std::string expected = key.ends_with(".js")    ? (++scripts, "text/javascript")
                                     : key.ends_with(".css") ? (++sheets, "text/css")
                                                             : (++pages, "text/html");
        EXPECT_EQ(type, expected);
        // Only keys ending in ".html" receive the policy header.
        EXPECT_EQ(answer.header("Content-Security-Policy") != nullptr, key.ends_with(".html"));
    });
    // These counts require the generated table to hold exactly three scripts, one style sheet and
    // one other asset.
    EXPECT_EQ(scripts, 3);
    EXPECT_EQ(sheets, 1);
    EXPECT_EQ(pages, 1);
}

TEST(AssetServing, TypeBySignatureThenByRequestedName) {
    struct Case {
        std::string key, content, type;
    };
    // A content signature decides first: the PNG bytes, an HTML start after white space, or "<p"
    // in either case followed by the end of the tag name. Otherwise the name's ending decides, in
    // any letter case, and an unknown ending is served as text/html. ".svg" is never sniffed.
    const std::vector<Case> cases = {
        {"/picture", "\x89PNG\r\n\x1a\n....", "image/png"},
        {"/notes.txt", "  \n<!doctype html><p>hi", "text/html"},
        {"/notes2.txt", "<P>hi", "text/html"},
        {"/plain.txt", "<paragraph>", "text/plain"},               // "<p" must end the tag name
        {"/drawing.svg", "<html><svg/></html>", "image/svg+xml"},  // never sniffed
        {"/data.bin", "just bytes", "text/html"},
        {"/module.mjs", "export {}", "text/javascript"},
        {"/report.JSON", "{}", "application/json"},
    };
    FixtureTable table;
    // The page is added so the table holds "/index.html", like the other fixtures.
    table.add_text("/index.html", "<!DOCTYPE html><p>page");
    for (const Case& c : cases) table.add_text(c.key, c.content);
    const fw::EmbeddedAssets assets = table.assets();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const fw::HttpResponse answer = fw::serve_asset(assets, kPolicy, kOrigin, std::string(kOrigin) + c.key);
        EXPECT_EQ(*answer.header("Content-Type"), c.type);
        EXPECT_EQ(text_of(answer.body), c.content);
    }
}

TEST(AssetServing, PercentDecodingReplacesInvalidUtf8) {
    FixtureTable table;
    table.add_text("/index.html", "<!DOCTYPE html>page")
        .add_text("/\xEF\xBF\xBD.js", "replacement")
        .add_text("/caf\xC3\xA9.js", "cafe");
    const fw::EmbeddedAssets assets = table.assets();
    const auto body = [&](const std::string& path) {
        return text_of(fw::serve_asset(assets, kPolicy, kOrigin, std::string(kOrigin) + path).body);
    };
    // Invalid bytes from percent-decoding become U+FFFD, whose UTF-8 bytes form the first key
    // added above. A lone "%FF" and a cut-short "%C3" both reach that key, while a whole "%C3%A9"
    // in either letter case reaches the second key.
    EXPECT_EQ(body("/%FF.js"), "replacement");
    EXPECT_EQ(body("/%C3.js"), "replacement");  // a cut-short sequence
    EXPECT_EQ(body("/caf%C3%A9.js"), "cafe");
    EXPECT_EQ(body("/caf%c3%a9.js"), "cafe");
    // An escape inside the ending still yields the ".js" key.
    EXPECT_EQ(body("/caf%C3%A9.j%73"), "cafe");
}
