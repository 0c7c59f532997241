#pragma once
// Writes the asset table as C++ over constant arrays, so the program carries
// the page without reading anything at run time.
#include <cstdint>
#include <string>
#include <vector>

namespace embed {

struct Asset {
    std::string key;
    std::vector<std::uint8_t> stored;
    std::size_t decoded_size = 0;
};

struct Page {
    std::string key;
    std::vector<std::string> script_hashes;
};

struct Table {
    std::vector<Asset> assets;               // table order
    std::vector<std::string> global_hashes;  // script files
    std::vector<Page> pages;                 // inline scripts per page
};

std::string table_source(const Table& table);
std::string table_header();

}  // namespace embed
