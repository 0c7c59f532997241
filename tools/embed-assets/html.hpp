#pragma once
// Just enough of HTML's tokenizer to find the inline <script> and <style>
// elements of a built page: their content is raw text up to the closing tag.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "framework/result.hpp"

namespace embed {

struct RawTextElement {
    bool is_script = false;    // else a <style>
    std::size_t name_end = 0;  // just after "<script" / "<style"
    std::size_t content_begin = 0;
    std::size_t content_end = 0;
    bool has_src = false;
    bool has_nonce = false;
};

fw::Result<std::vector<RawTextElement>> raw_text_elements(std::string_view html);

// Every inline <style> gets the framework's style-nonce placeholder.
fw::Result<std::string> add_style_nonces(std::string_view html);

// The texts of the inline scripts (no src), in document order.
fw::Result<std::vector<std::string_view>> inline_scripts(std::string_view html);

}  // namespace embed
