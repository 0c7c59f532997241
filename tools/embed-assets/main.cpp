// embed-assets <dist-dir> <out-dir>
// Turns the built page into app_assets.cpp / app_assets.hpp: every file of the
// dist folder Brotli-compressed, the style nonce placeholder in each page, and
// the script hashes the page's content security policy needs.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "emit.hpp"
#include "encode.hpp"
#include "page.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Checks the stream state after flushing, so a full disk or a path that cannot be written is
// reported here rather than lost at close.
bool write_file(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out.flush());
}

std::string lowered(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

int die(const std::string& message) {
    std::cerr << "embed-assets: " << message << '\n';
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return die("usage: embed-assets <dist-dir> <out-dir>");
    const fs::path dist = argv[1], out_dir = argv[2];
    std::error_code ec;
    if (!fs::is_directory(dist, ec)) return die("no dist folder at " + dist.string());

    // An iterator error stops the walk and is reported once below; only regular files are taken.
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) files.push_back(it->path());
    if (ec) return die("cannot read " + dist.string() + ": " + ec.message());

    embed::Table table;
    std::vector<std::pair<std::string, std::string>> scripts;  // key, hash
    for (const fs::path& file : files) {
        // Keys are the path under dist with forward slashes and a leading '/', so
        // dist/assets/app.js gives "/assets/app.js".
        const std::string key = "/" + file.lexically_relative(dist).generic_string();
        std::string bytes = read_file(file);
        // The suffix test is case-sensitive. For a page, the prepared text replaces the file
        // bytes, so the stored data and decoded size below are those of the text with nonce
        // placeholders.
        if (key.ends_with(".html")) {
            auto prepared = embed::prepare_page(bytes);
            if (!prepared) return die(key + ": " + prepared.error().message);
            bytes = std::move(prepared->text);
            embed::Page page{key, std::move(prepared->script_hashes)};
            // Pages without inline scripts need no hashes and are left out of the page list.
            if (!page.script_hashes.empty()) table.pages.push_back(std::move(page));
        }
        // Script files are hashed exactly as read from disk, and their hashes go into the global
        // list, not into any page.
        if (key.ends_with(".js")) scripts.emplace_back(key, embed::csp_sha256(bytes));
        auto stored = embed::brotli_compress(bytes);
        if (!stored) return die(key + ": " + stored.error().message);
        table.assets.push_back(embed::Asset{key, std::move(*stored), bytes.size()});
    }
    // Every unknown path is answered with the page: without one, nothing could be served.
    const auto has_page = [&](const embed::Asset& a) { return a.key == "/index.html"; };
    if (std::none_of(table.assets.begin(), table.assets.end(), has_page))
        return die("no index.html in " + dist.string());

    const auto by_key = [](const auto& a, const auto& b) { return a.key < b.key; };
    std::sort(table.assets.begin(), table.assets.end(), by_key);
    std::sort(table.pages.begin(), table.pages.end(), by_key);
    // Sorted by lowered key, with the exact key breaking ties. The hash order thus does not depend
    // on directory iteration and stays fixed even for keys that differ only in case.
    std::sort(scripts.begin(), scripts.end(), [](const auto& a, const auto& b) {
        const std::string la = lowered(a.first), lb = lowered(b.first);
        return la != lb ? la < lb : a.first < b.first;
    });
    for (auto& [key, hash] : scripts) table.global_hashes.push_back(hash);

    // A failure to create the folder is not reported here; the writes below then fail and report
    // it.
    fs::create_directories(out_dir, ec);
    if (!write_file(out_dir / "app_assets.cpp", embed::table_source(table)) ||
        !write_file(out_dir / "app_assets.hpp", embed::table_header()))
        return die("cannot write into " + out_dir.string());

    // Lists each asset in table order, then the totals.
    std::size_t stored_total = 0, decoded_total = 0;
    for (const embed::Asset& a : table.assets) {
        std::printf("%-40s %8zu stored %8zu decoded\n", a.key.c_str(), a.stored.size(), a.decoded_size);
        stored_total += a.stored.size();
        decoded_total += a.decoded_size;
    }
    std::printf("%-40s %8zu stored %8zu decoded\n", "total", stored_total, decoded_total);
    return 0;
}
