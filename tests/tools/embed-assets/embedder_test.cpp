// The embed-assets program on a small dist folder: what it writes into the
// generated table, and that it refuses a folder it cannot serve.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "assets.hpp"
#include "files.hpp"
#include "framework/csp.hpp"
#include "framework/embedded_assets.hpp"

using namespace assets_test;
namespace fs = std::filesystem;

namespace {

struct Ran {
    int status;
    std::string output;
};

// Runs the command through the shell under coreutils timeout, which sends TERM after 120 s and
// KILL 10 s after that. The 2>&1 merges the tool's error messages into output. Reading in
// 4096-byte chunks ends only when fread returns 0, that is, once every writer has closed the pipe.
Ran run(const std::string& command) {
    // A status of -1 is left in place only when popen itself failed; otherwise pclose's wait
    // status replaces it.
    Ran r{-1, {}};
    // Bounded: the output's end is awaited, and a tool that hangs must not hang the test.
    FILE* p = popen(("timeout -k 10 120 " + command + " 2>&1").c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.output.append(buf, n);
    // pclose waits for the shell and returns its raw status. The tests compare it only with 0, so
    // a timed-out run counts as a failure in the first test and as a refusal in the second.
    r.status = pclose(p);
    return r;
}

void write(const fs::path& p, std::string_view text) { support::write_file(p, std::string(text)); }
using support::TempDir;

// What the generated .cpp holds, read back from its text.
struct Generated {
    // Keys in the order the entries array lists them, which the first test compares against an
    // exact list.
    std::vector<std::string> keys;
    // Each key mapped to the text its stored bytes decode to.
    std::map<std::string, std::string> decoded;
    std::vector<std::string> global_hashes;
    // Page path mapped to the hashes of its inline scripts; pages without an array here are
    // absent.
    std::map<std::string, std::vector<std::string>> page_hashes;
};

// Collects every quoted 'sha256-…' token with exactly 44 base64 characters, the length of a padded
// base64 SHA-256 digest. Tokens come back in document order, and other text in the block is
// ignored.
std::vector<std::string> hashes_in(const std::string& block) {
    static const std::regex hash("'sha256-[A-Za-z0-9+/=]{44}'");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(block.begin(), block.end(), hash); it != std::sregex_iterator(); ++it)
        out.push_back(it->str());
    return out;
}

// Returns the text between the brace after "name[] = {" and the next "};", or empty when no such
// array exists. For example, {{"/a", asset_0}}; gives {"/a", asset_0}, because the first "};"
// starts at the second closing brace.
std::string array_body(const std::string& src, const std::string& name) {
    const auto start = src.find(name + "[] = {");
    if (start == std::string::npos) return {};
    const auto open = src.find('{', start);
    return src.substr(open + 1, src.find("};", open) - open - 1);
}

// For each {"key", asset_N} entry, reads the asset_N array's hex bytes and decodes them. It then
// reads global_hashes and each page's page_hashes_N array by name in the same way.
Generated read_generated(const fs::path& cpp) {
    const std::string src = support::read_file(cpp);
    Generated g;
    static const std::regex entry("\\{\"([^\"]*)\", (asset_[0-9]+)\\}");
    const std::string entries = array_body(src, "entries");
    for (auto it = std::sregex_iterator(entries.begin(), entries.end(), entry); it != std::sregex_iterator(); ++it) {
        const std::string key = (*it)[1];
        std::vector<std::uint8_t> stored;
        std::istringstream bytes(array_body(src, (*it)[2]));
        // Tokens without "0x" are skipped, such as a trailing empty piece after the last comma or
        // bare whitespace. stoul in base 16 accepts the prefix, so " 0x1b" becomes 27.
        for (std::string tok; std::getline(bytes, tok, ',');)
            if (tok.find("0x") != std::string::npos) stored.push_back(std::uint8_t(std::stoul(tok, nullptr, 16)));
        g.keys.push_back(key);
        // A failed decode is stored as the text "<does not decode>", so the comparison fails with
        // a readable value instead of throwing.
        auto decoded = fw::brotli_decode(stored);
        g.decoded[key] = decoded ? text_of(*decoded) : "<does not decode>";
    }
    g.global_hashes = hashes_in(array_body(src, "global_hashes"));
    static const std::regex page("\\{\"([^\"]*)\", (page_hashes_[0-9]+)\\}");
    const std::string pages = array_body(src, "pages");
    for (auto it = std::sregex_iterator(pages.begin(), pages.end(), page); it != std::sregex_iterator(); ++it)
        g.page_hashes[(*it)[1]] = hashes_in(array_body(src, (*it)[2]));
    return g;
}

// The exact text of each inline script matters, down to kInlineTwo's newlines and spaces, since
// their hashes must equal what the tool computes.
const std::string kInlineOne = "(()=>{self.Astro={}})();";
const std::string kInlineTwo = "\n  class A extends HTMLElement {}\n  customElements.define('a-b', A);\n";

// Builds a page with parser traps: a script inside an HTML comment, an upper-case SCRIPT tag, an
// attribute value holding '>', a bare '<' in body text, and a second style with a media attribute.
// style_open lets the input and the expected output come from one template.
std::string page_source(std::string_view style_open) {
    return std::string(R"(<!DOCTYPE html><html><head><link rel="stylesheet" href="/_astro/index.css">)") +
           R"(<script type="module" src="/_astro/client.js"></script></head><body>)" +
           "<!-- <script>not a script</script> -->" + std::string(style_open) + "a-b{display:contents}</style>" +
           "<SCRIPT>" + kInlineOne + "</SCRIPT><script data-x=\"a>b\">" + kInlineTwo + "</script>" +
           "<a-b>1 < 2</a-b><style media=\"print\">p{}</style></body></html>";
}

}  // namespace

TEST(EmbedAssets, GeneratesTheTableOfADistFolder) {
    TempDir tmp;
    const fs::path dist = tmp.path() / "dist", out = tmp.path() / "out";
    write(dist / "index.html", page_source("<style>"));
    write(dist / "about" / "index.html", "<!DOCTYPE html><p>about</p>");
    write(dist / "_astro" / "react.js", "export const r = 1;");
    write(dist / "_astro" / "Dashboard.js", "import './react.js'; export default 2;");
    write(dist / "_astro" / "client.js", "import './react.js'; // client");
    write(dist / "_astro" / "index.css", "body{margin:0}");

    // The tool takes the dist folder, then the output folder; EMBED_ASSETS_EXE is the path to it,
    // set at build time.
    const Ran r = run(std::string(EMBED_ASSETS_EXE) + " " + dist.string() + " " + out.string());
    ASSERT_EQ(r.status, 0) << r.output;
    const Generated g = read_generated(out / "app_assets.cpp");
    EXPECT_TRUE(fs::exists(out / "app_assets.hpp"));

    // Keys are paths from the dist root with a leading slash. The expected order is byte order:
    // 'D' (0x44) sorts before 'c', so Dashboard.js comes first.
    EXPECT_EQ(g.keys, (std::vector<std::string>{"/_astro/Dashboard.js", "/_astro/client.js", "/_astro/index.css",
                                                "/_astro/react.js", "/about/index.html", "/index.html"}));
    const std::string placeholder(fw::kStyleNoncePlaceholder);
    // Only the first style's opening tag differs from the input at this point.
    const std::string expected_page = page_source("<style nonce=\"" + placeholder + "\">");
    // Both style elements get the placeholder; nothing else changes.
    std::string with_both = expected_page;
    // Replaces the six characters "<style" of the print style, keeping its media attribute. The
    // script inside the HTML comment and every other byte must stay as they were.
    with_both.replace(with_both.find("<style media"), 6, "<style nonce=\"" + placeholder + "\"");
    EXPECT_EQ(g.decoded.at("/index.html"), with_both);
    EXPECT_EQ(g.decoded.at("/_astro/react.js"), "export const r = 1;");

    // The three .js files' contents are expected in this order; the stylesheet's content is not
    // among them.
    EXPECT_EQ(g.global_hashes, (std::vector<std::string>{sha256_source("import './react.js'; // client"),
                                                         sha256_source("import './react.js'; export default 2;"),
                                                         sha256_source("export const r = 1;")}));
    // Only /index.html appears, with just its two real inline scripts. The one inside the HTML
    // comment gets no hash, and the about page has no entry.
    const std::map<std::string, std::vector<std::string>> expected_pages = {
        {"/index.html", {sha256_source(kInlineOne), sha256_source(kInlineTwo)}}};
    EXPECT_EQ(g.page_hashes, expected_pages);

    // Per file and in total: stored and decoded sizes.
    std::size_t decoded_total = 0;
    // The tool's output must name every embedded file.
    for (const auto& [key, text] : g.decoded) {
        decoded_total += text.size();
        EXPECT_NE(r.output.find(key), std::string::npos) << r.output;
    }
    // Only the decoded figure, the second group, is checked, against the sum of the decoded texts'
    // sizes.
    static const std::regex total("total +([0-9]+) stored +([0-9]+) decoded");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, total)) << r.output;
    EXPECT_EQ(std::stoul(m[2]), decoded_total);
}

// Every case must end with a nonzero status, the "embed-assets: " prefix and its own message.
TEST(EmbedAssets, RefusesFoldersItCannotServe) {
    TempDir tmp;
    write(tmp.path() / "no-page" / "app.js", "export {}");
    write(tmp.path() / "broken" / "index.html", "<html><body><script>never closed");
    // The server would send these pages changed from what the hashes cover.
    write(tmp.path() / "not-utf8" / "index.html", "<p>caf\xe9</p><script>self.a=1</script>");
    // The explicit length of 10 keeps the NUL that a plain literal constructor would stop at.
    // Because "<p>a" comes first, the NUL sits at byte 4.
    write(tmp.path() / "nul" / "index.html", std::string("<p>a\0b</p>", 10));
    write(tmp.path() / "style-placeholder" / "index.html",
          "<script>self.n='" + std::string(fw::kStyleNoncePlaceholder) + "'</script>");
    write(tmp.path() / "script-placeholder" / "index.html",
          "<script>self.n='" + std::string(fw::kScriptNoncePlaceholder) + "'</script>");
    // "missing" has no folder written at all. In not-utf8, "<p>caf" is six bytes, so the lone 0xE9
    // is reported at byte 6.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no-page", "no index.html"},
        {"broken", "<script> without </script>"},
        {"missing", "no dist folder"},
        {"not-utf8", "/index.html: not valid UTF-8 text (at byte 6)"},
        {"nul", "/index.html: holds a NUL byte (at byte 4)"},
        {"style-placeholder", "/index.html: an inline script holds the nonce placeholder text __FW_STYLE_NONCE__"},
        {"script-placeholder", "/index.html: an inline script holds the nonce placeholder text __FW_SCRIPT_NONCE__"},
    };
    for (const auto& [dist, message] : cases) {
        // Labels each failure with the folder name of its case.
        SCOPED_TRACE(dist);
        const Ran r = run(std::string(EMBED_ASSETS_EXE) + " " + (tmp.path() / dist).string() + " " +
                          (tmp.path() / "out").string());
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find("embed-assets: "), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
    }
}
