/*
 * Parses text of the form major.minor.patch, with an optional -pre and +build, into a SemVer. The
 * build is cut off first and the pre-release second, so a dash inside the build stays in it:
 * "1.0.0+a-b" gives build "a-b" and no pre-release, while "1.0.0-rc-1" gives pre-release "rc-1".
 */
#include <charconv>

#include "framework/config.hpp"

namespace fw {

namespace {
bool parse_number(std::string_view text, std::uint64_t& out) {
    // Empty text and leading zeros are refused, so "0" passes but "01" fails; from_chars also
    // fails on overflow, and the end check refuses trailing characters.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}
}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
    SemVer v;
    auto plus = text.find('+');
    if (plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (v.build.empty()) return fail("empty build metadata in version");
        text = text.substr(0, plus);
    }
    auto dash = text.find('-');
    if (dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (v.pre.empty()) return fail("empty pre-release in version");
        text = text.substr(0, dash);
    }
    std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
    for (int i = 0; i < 3; ++i) {
        auto dot = text.find('.');
        std::string_view piece = i < 2 ? text.substr(0, dot) : text;
        if ((i < 2 && dot == std::string_view::npos) || !parse_number(piece, *parts[i]))
            return fail("invalid version: expected major.minor.patch");
        if (i < 2) text = text.substr(dot + 1);
    }
    return v;
}

}  // namespace fw
