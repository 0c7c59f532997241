/*
 * Reads each DEV_AGENT_ variable into a Settings value. A struct default stays where a variable is
 * unset, empty or, for numbers, not a whole number. The port-lines text is unescaped here, so main
 * only has to put in the port.
 */
#include "settings.hpp"

#include <charconv>
#include <cstdlib>

namespace {

// Unset gives nullopt, but a set and empty variable gives an empty string, which the text settings
// below treat as unset.
std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

std::optional<int> env_int(const char* name) {
    auto v = env(name);
    if (!v) return std::nullopt;
    // Not a whole number: the setting is left as if unset.
    int value = 0;
    const char* last = v->data() + v->size();
    auto [end, error] = std::from_chars(v->data(), last, value);
    // from_chars takes no leading spaces or '+', so " 15", "+15", "15ms", an empty value or one
    // beyond int all come out as nullopt.
    if (error != std::errc() || end != last) return std::nullopt;
    return value;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string decode_port_lines(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // A backslash as the last character has nothing to escape and is kept as is.
        if (c != '\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        char e = text[++i];
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case 'x':
                // Exactly two hex digits are needed: "\x4" or "\xg1" falls through, keeping the
                // backslash and 'x' and copying the following characters literally.
                if (i + 2 < text.size() && hex_digit(text[i + 1]) >= 0 && hex_digit(text[i + 2]) >= 0) {
                    out += char(hex_digit(text[i + 1]) * 16 + hex_digit(text[i + 2]));
                    i += 2;
                    break;
                }
                [[fallthrough]];
            default: out += '\\'; out += e;
        }
    }
    return out;
}

Settings settings_from_environment() {
    Settings s;
    if (auto v = env_int("DEV_AGENT_PORT_DELAY_MS")) s.port_delay_ms = *v;
    if (auto v = env("DEV_AGENT_PORT_LINES")) s.port_lines = decode_port_lines(*v);
    // These two stay optional: main binds any free port when there is no fixed one, and starts no
    // exit timer without a delay.
    s.fixed_port = env_int("DEV_AGENT_FIXED_PORT");
    s.exit_after_ms = env_int("DEV_AGENT_EXIT_AFTER_MS");
    if (auto v = env_int("DEV_AGENT_EXIT_CODE")) s.exit_code = *v;
    if (auto v = env("DEV_AGENT_PHASE"); v && !v->empty()) s.phase = *v;
    if (auto v = env("DEV_AGENT_REQUEST_LOG"); v && !v->empty()) s.request_log = *v;
    if (auto v = env("DEV_AGENT_ANNOUNCE_LOG"); v && !v->empty()) s.announce_log = *v;
    if (auto v = env("DEV_AGENT_HELPER"); v && !v->empty()) s.helper = *v;
    return s;
}
