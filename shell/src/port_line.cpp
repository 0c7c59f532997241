/*
 * Recognises "PORT=<n>" lines as bytes arrive. feed matches the prefix, byte decodes UTF-8, and
 * take moves a state machine through leading white space, an optional "+", digits and trailing
 * white space. Any mismatch switches to drop, and the rest of the line is then skipped. end_line
 * reads the result and resets the scanner for the next line. parse_port_line runs the same path
 * over one whole line.
 */
#include "port_line.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kPrefix = "PORT=";

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void PortLineScanner::feed(std::string_view part) {
    if (step_ == Step::prefix) {
        // The prefix may be split over calls, and matched_ counts how much of it is already
        // matched. For example, feed("PO") matches 2 bytes, and a following feed("RT=80") matches
        // 3 more and hands "80" to byte.
        std::size_t n = std::min(part.size(), kPrefix.size() - matched_);
        // Only n bytes are compared, so a part shorter than the rest of the prefix is checked as
        // far as it reaches.
        if (std::memcmp(part.data(), kPrefix.data() + matched_, n) != 0) {
            step_ = Step::drop;
            return;
        }
        matched_ = std::uint8_t(matched_ + n);
        part.remove_prefix(n);
        if (matched_ < kPrefix.size()) return;
        step_ = Step::lead;
    }
    for (char ch : part) {
        if (step_ == Step::drop) return;
        byte(static_cast<unsigned char>(ch));
    }
}

// One byte of the value text: UTF-8 holds for the whole line, so every byte
// passes the decoder, and each whole character moves the value on.
void PortLineScanner::byte(unsigned char b) {
    using Utf8 = fw::utf8::Decoder::Step;
    switch (utf8_.feed(b)) {
        case Utf8::character: take(utf8_.code_point()); return;
        case Utf8::more: return;
        case Utf8::invalid:
        case Utf8::broken: step_ = Step::drop; return;
    }
}

// White space, an optional "+", digits, white space; nothing else.
void PortLineScanner::take(char32_t c) {
    switch (step_) {
        case Step::lead:
            if (is_white_space(c)) return;
            if (c == '+') {
                step_ = Step::sign;
                return;
            }
            [[fallthrough]];
        case Step::sign:
        case Step::digits:
            if (is_digit(c)) {
                value_ = value_ * 10 + std::uint32_t(c - '0');
                // The limit is checked after every digit, so value_ never exceeds 655359. "65536"
                // drops on its last digit, while "65535" stays in digits.
                step_ = value_ > 65535 ? Step::drop : Step::digits;
                return;
            }
            // After lead or "+", any non-digit ends the line. After digits, only white space moves
            // on to trail. So "PORT=+" or "PORT= " never reaches digits, and end_line reports
            // nothing.
            step_ = step_ == Step::digits && is_white_space(c) ? Step::trail : Step::drop;
            return;
        case Step::trail:
            if (!is_white_space(c)) step_ = Step::drop;
            return;
        case Step::prefix:
        case Step::drop: return;
    }
}

std::optional<std::uint16_t> PortLineScanner::end_line() {
    // A line that ends inside a multi-byte sequence does not read, even after valid digits.
    bool reads = (step_ == Step::digits || step_ == Step::trail) && !utf8_.in_sequence();
    std::uint32_t value = value_;
    *this = PortLineScanner();
    if (!reads) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

std::optional<std::uint16_t> parse_port_line(std::string_view line) {
    PortLineScanner scanner;
    scanner.feed(line);
    return scanner.end_line();
}
