/*
 * Checks a built page's bytes, adds style nonces, then hashes each inline script of the resulting
 * text.
 */
#include "page.hpp"

#include <glib.h>

#include "encode.hpp"
#include "framework/csp.hpp"
#include "html.hpp"

namespace embed {

fw::Result<PreparedPage> prepare_page(std::string_view html) {
    const char* end = nullptr;
    if (!g_utf8_validate_len(html.data(), html.size(), &end)) {
        const std::string at = " (at byte " + std::to_string(end - html.data()) + ")";
        // With a length given, glib counts an embedded NUL as invalid. `end` marks the first bad
        // byte, and a zero there tells the two cases apart.
        return fw::fail(*end ? "not valid UTF-8 text" + at : "holds a NUL byte" + at);
    }
    auto with_nonces = add_style_nonces(html);
    if (!with_nonces) return with_nonces.error();
    PreparedPage page{std::move(*with_nonces), {}};
    // Scripts are read from the text with nonces added; page.text is not changed again, so these
    // views stay valid.
    auto inline_texts = inline_scripts(page.text);
    if (!inline_texts) return inline_texts.error();
    for (std::string_view text : *inline_texts) {
        for (std::string_view placeholder : {fw::kStyleNoncePlaceholder, fw::kScriptNoncePlaceholder})
            if (text.find(placeholder) != std::string_view::npos)
                return fw::fail("an inline script holds the nonce placeholder text " + std::string(placeholder));
        page.script_hashes.push_back(csp_sha256(text));
    }
    return page;
}

}  // namespace embed
