#include "port_line.hpp"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::string_view kPrefix = "PORT=";

// Unicode's White_Space property.
bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_digit(char32_t c) { return c >= '0' && c <= '9'; }

}  // namespace

void PortLineScanner::feed(std::string_view part) {
    if (step_ == Step::prefix) {
        std::size_t n = std::min(part.size(), kPrefix.size() - matched_);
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
    if (pending_ == 0) {
        if (b < 0x80) return take(b);
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1, code_ = b & 0x1F, lo_ = 0x80, hi_ = 0xBF;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2, code_ = b & 0x0F, lo_ = b == 0xE0 ? 0xA0 : 0x80, hi_ = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3, code_ = b & 0x07, lo_ = b == 0xF0 ? 0x90 : 0x80, hi_ = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            step_ = Step::drop;
        }
        return;
    }
    if (b < lo_ || b > hi_) {
        step_ = Step::drop;
        return;
    }
    code_ = (code_ << 6) | (b & 0x3F);
    lo_ = 0x80, hi_ = 0xBF;
    if (--pending_ == 0) take(code_);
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
                step_ = value_ > 65535 ? Step::drop : Step::digits;
                return;
            }
            step_ = step_ == Step::digits && is_white_space(c) ? Step::trail : Step::drop;
            return;
        case Step::trail:
            if (!is_white_space(c)) step_ = Step::drop;
            return;
        case Step::prefix:
        case Step::drop:
            return;
    }
}

std::optional<std::uint16_t> PortLineScanner::end_line() {
    bool reads = (step_ == Step::digits || step_ == Step::trail) && pending_ == 0;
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
