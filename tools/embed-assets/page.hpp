#pragma once
// A built page made ready for the table: the text the server will send (but
// for its nonces) and the hashes of its inline scripts.
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace embed {

struct PreparedPage {
    std::string text;                        // with the style-nonce placeholders
    std::vector<std::string> script_hashes;  // inline scripts, in document order
};

// Refuses a page whose served text would differ from what is hashed: the
// server replaces invalid UTF-8 and every nonce placeholder it finds.
fw::Result<PreparedPage> prepare_page(std::string_view html);

}  // namespace embed
