/*
 * Rewrites an HTML page and its Content-Security-Policy together. Every nonce placeholder in the
 * page is replaced by a fresh number. Those numbers and the asset's CSP hashes are added as
 * sources to script-src and style-src of the configured policy, which is then written back out as
 * a header string.
 */
#include "framework/csp.hpp"

#include <algorithm>

namespace fw {

namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

std::string_view trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Empty pieces are kept: "a;;b" gives "a", "" and "b", and "" gives one empty piece. parse drops
// any piece without a name.
std::vector<std::string_view> split(std::string_view s, char sep) {
    std::vector<std::string_view> out;
    for (std::size_t start = 0;;) {
        const auto end = s.find(sep, start);
        out.push_back(s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return out;
        start = end + 1;
    }
}

std::vector<Directive> parse(std::string_view policy) {
    std::vector<Directive> out;
    for (std::string_view piece : split(policy, ';')) {
        Directive d;
        for (std::string_view word : split(trim(piece), ' ')) {
            if (word.empty()) continue;
            // The first word names the directive and the rest are its sources. The split is only
            // on spaces, so a tab between words stays inside a word.
            if (d.name.empty()) d.name = word;
            else d.sources.emplace_back(word);
        }
        if (!d.name.empty()) out.push_back(std::move(d));
    }
    return out;
}

// Returns the first directive with that name, or appends an empty one if there is none; any later
// duplicates are left untouched.
Directive& directive(std::vector<Directive>& policy, std::string_view name) {
    for (Directive& d : policy)
        if (d.name == name) return d;
    policy.push_back(Directive{std::string(name), {}});
    return policy.back();
}

void extend(std::vector<Directive>& policy, std::string_view name, const std::vector<std::uint64_t>& nonces,
            const std::vector<std::string_view>& hashes) {
    // With nothing to add, the directive is not created, so a page without placeholders or hashes
    // leaves the policy's directives as they were.
    if (nonces.empty() && hashes.empty()) return;
    Directive& d = directive(policy, name);
    // Module scripts and linked style sheets come from the page's own origin;
    // hashes alone would shut them out.
    if (std::find(d.sources.begin(), d.sources.end(), "'self'") == d.sources.end()) d.sources.emplace_back("'self'");
    for (std::uint64_t n : nonces) d.sources.push_back("'nonce-" + std::to_string(n) + "'");
    for (std::string_view h : hashes) d.sources.emplace_back(h);
}

}  // namespace

Result<PolicedPage> apply_csp(std::string_view policy, const std::vector<CspHash>& hashes, std::string_view page_text) {
    PolicedPage out;
    std::vector<std::uint64_t> script_nonces, style_nonces;

    // One pass over the page for both placeholders, in document order.
    out.text.reserve(page_text.size());
    for (std::size_t pos = 0;;) {
        const auto script_at = page_text.find(kScriptNoncePlaceholder, pos);
        const auto style_at = page_text.find(kStyleNoncePlaceholder, pos);
        const auto at = std::min(script_at, style_at);
        if (at == std::string_view::npos) {
            out.text.append(page_text.substr(pos));
            break;
        }
        const bool is_script = at == script_at;
        Result<std::uint64_t> nonce = fresh_nonce();
        // A nonce failure aborts the whole page, so no partly rewritten text is returned.
        if (!nonce) return nonce.error();
        out.text.append(page_text.substr(pos, at - pos));
        out.text.append(std::to_string(*nonce));
        (is_script ? script_nonces : style_nonces).push_back(*nonce);
        pos = at + (is_script ? kScriptNoncePlaceholder : kStyleNoncePlaceholder).size();
    }

    std::vector<std::string_view> script_hashes, style_hashes;
    for (const CspHash& h : hashes) (h.kind == CspHash::Kind::Script ? script_hashes : style_hashes).push_back(h.value);

    std::vector<Directive> directives = parse(policy);
    extend(directives, "script-src", script_nonces, script_hashes);
    extend(directives, "style-src", style_nonces, style_hashes);

    // Directives are written in order as "name source ..." joined by "; " with single spaces, so
    // the original whitespace is not kept. Example: "default-src 'self'" with one script nonce 42
    // gives "default-src 'self'; script-src 'self' 'nonce-42'".
    for (const Directive& d : directives) {
        if (!out.header.empty()) out.header += "; ";
        out.header += d.name;
        for (const std::string& s : d.sources) out.header += ' ' + s;
    }
    return out;
}

}  // namespace fw
