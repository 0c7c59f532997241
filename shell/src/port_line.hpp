#pragma once
// The agent's "PORT=<n>" lines, read as their bytes stream in.
#include <cstdint>
#include <optional>
#include <string_view>

#include "framework/utf8.hpp"

// Holds no more of a line than a partial UTF-8 sequence and the number read
// so far, so a port line of any length costs a few bytes; once a line cannot
// be a port line, the rest of it needs no look.
class PortLineScanner {
public:
    // More bytes of the current line.
    void feed(std::string_view part);
    // True once the current line can no longer be a port line.
    bool dropping() const { return step_ == Step::drop; }
    // The rest of the current line is lost (a failed read).
    void drop_line() { step_ = Step::drop; }
    // The current line's port, if it reads; the next line starts afresh.
    std::optional<std::uint16_t> end_line();

private:
    enum class Step : std::uint8_t { prefix, lead, sign, digits, trail, drop };
    void take(char32_t c);
    void byte(unsigned char b);

    Step step_ = Step::prefix;
    std::uint8_t matched_ = 0;  // bytes of "PORT=" seen
    fw::utf8::Decoder utf8_;
    std::uint32_t value_ = 0;
};

// The port of a "PORT=<n>" line, or nothing for any other line.
std::optional<std::uint16_t> parse_port_line(std::string_view line);
