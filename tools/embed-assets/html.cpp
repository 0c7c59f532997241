/*
 * Scans a page with a small tokenizer. raw_text_elements walks the '<' marks, skips comments and
 * ordinary tags through read_attributes, and records the offsets of each <script> or <style> name,
 * content and closing tag. add_style_nonces and inline_scripts each rerun that scan: one splices
 * nonce attributes in at the offsets, the other cuts out script texts. An unterminated comment,
 * tag, quoted value or raw-text element fails the whole call.
 */
#include "html.hpp"

#include <algorithm>
#include <cctype>

#include "framework/csp.hpp"

namespace embed {

namespace {

char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// Only `s` is lowered, so `word` must be given in lower case, as every caller here does.
bool at_nocase(std::string_view s, std::size_t pos, std::string_view word) {
    if (s.size() - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (lower(s[pos + i]) != word[i]) return false;
    return true;
}

std::size_t find_nocase(std::string_view s, std::string_view word, std::size_t from) {
    for (std::size_t i = from; i + word.size() <= s.size(); ++i)
        if (at_nocase(s, i, word)) return i;
    return std::string_view::npos;
}

struct Attributes {
    std::vector<std::string> names;
    // Stays npos when the text ends before '>' or inside a quoted value, and the caller reports
    // that as an unterminated tag.
    std::size_t tag_end = std::string_view::npos;  // just after ">"
};

// Reads attributes from `pos` (after the tag name) up to the closing ">",
// honouring quoted values, which may hold ">".
Attributes read_attributes(std::string_view s, std::size_t pos) {
    Attributes a;
    while (pos < s.size()) {
        while (pos < s.size() && (is_space(s[pos]) || s[pos] == '/')) ++pos;
        if (pos >= s.size()) break;
        if (s[pos] == '>') {
            a.tag_end = pos + 1;
            return a;
        }
        std::string name;
        while (pos < s.size() && !is_space(s[pos]) && s[pos] != '=' && s[pos] != '>' && s[pos] != '/')
            name += lower(s[pos++]);
        // Names are lowered, so has() below also matches SRC or Nonce; values are skipped, not
        // kept.
        a.names.push_back(name);
        while (pos < s.size() && is_space(s[pos])) ++pos;
        if (pos < s.size() && s[pos] == '=') {
            ++pos;
            while (pos < s.size() && is_space(s[pos])) ++pos;
            if (pos < s.size() && (s[pos] == '"' || s[pos] == '\'')) {
                const auto close = s.find(s[pos], pos + 1);
                if (close == std::string_view::npos) break;
                pos = close + 1;
            } else {
                while (pos < s.size() && !is_space(s[pos]) && s[pos] != '>') ++pos;
            }
        }
    }
    return a;
}

bool has(const Attributes& a, std::string_view name) {
    return std::find(a.names.begin(), a.names.end(), name) != a.names.end();
}

}  // namespace

fw::Result<std::vector<RawTextElement>> raw_text_elements(std::string_view html) {
    std::vector<RawTextElement> out;
    std::size_t pos = 0;
    while ((pos = html.find('<', pos)) != std::string_view::npos) {
        if (html.substr(pos, 4) == "<!--") {
            const auto end = html.find("-->", pos + 4);
            if (end == std::string_view::npos) return fw::fail("unterminated comment");
            pos = end + 3;
            continue;
        }
        // "<" opens a tag only before a letter, "/", "!" or "?"; elsewhere it is text.
        const char next = pos + 1 < html.size() ? html[pos + 1] : ' ';
        if (!std::isalpha(static_cast<unsigned char>(next)) && next != '/' && next != '!' && next != '?') {
            ++pos;
            continue;
        }
        std::string_view name;
        for (std::string_view candidate : {"script", "style"})
            if (at_nocase(html, pos + 1, candidate)) {
                const std::size_t after = pos + 1 + candidate.size();
                if (after < html.size() && (is_space(html[after]) || html[after] == '>' || html[after] == '/'))
                    name = candidate;
            }
        const std::size_t name_end = pos + 1 + name.size();
        // Ordinary tags, closing tags and doctypes are read from just after '<' only to find their
        // '>', so a quoted '>' inside them is not taken for the end.
        const Attributes attrs = read_attributes(html, name.empty() ? pos + 1 : name_end);
        if (attrs.tag_end == std::string_view::npos) return fw::fail("unterminated tag");
        if (name.empty()) {
            pos = attrs.tag_end;
            continue;
        }
        const std::string closing = "</" + std::string(name);
        // Raw text ends at the first "</script" or "</style" in any case, even one inside a string
        // in the script.
        const auto content_end = find_nocase(html, closing, attrs.tag_end);
        if (content_end == std::string_view::npos)
            return fw::fail("<" + std::string(name) + "> without " + closing + ">");
        out.push_back(RawTextElement{name == "script", name_end, attrs.tag_end, content_end, has(attrs, "src"),
                                     has(attrs, "nonce")});
        // Resuming at the closing tag lets the next pass read "</script>" as an ordinary tag and
        // move past its '>'.
        pos = content_end;
    }
    return out;
}

fw::Result<std::string> add_style_nonces(std::string_view html) {
    auto elements = raw_text_elements(html);
    if (!elements) return elements.error();
    std::string out;
    std::size_t copied = 0;
    for (const RawTextElement& e : *elements) {
        if (e.is_script) continue;
        if (e.has_nonce) return fw::fail("a <style> element already has a nonce");
        // The attribute goes right after the element name, ahead of any existing attributes, so
        // "<style media=x>" becomes "<style nonce="<placeholder>" media=x>".
        out.append(html.substr(copied, e.name_end - copied));
        out.append(" nonce=\"").append(fw::kStyleNoncePlaceholder).append("\"");
        copied = e.name_end;
    }
    // Copies the rest after the last style element; a page with no style elements comes back
    // unchanged.
    out.append(html.substr(copied));
    return out;
}

fw::Result<std::vector<std::string_view>> inline_scripts(std::string_view html) {
    auto elements = raw_text_elements(html);
    if (!elements) return elements.error();
    std::vector<std::string_view> out;
    for (const RawTextElement& e : *elements)
        if (e.is_script && !e.has_src) out.push_back(html.substr(e.content_begin, e.content_end - e.content_begin));
    return out;
}

}  // namespace embed
