#include "framework/utf8.hpp"

namespace fw::utf8 {

// The well-formed sequences of Unicode's table 3-7: no overlong forms (C0, C1,
// E0 80..9F, F0 80..8F), no surrogates (ED A0..BF), nothing above U+10FFFF
// (F4 90..BF, F5..FF).
Decoder::Step Decoder::feed(unsigned char b) {
    if (pending_ == 0) {
        if (b < 0x80) {
            code_ = b;
            return Step::character;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            pending_ = 1, code_ = b & 0x1F, lo_ = 0x80, hi_ = 0xBF;
        } else if (b >= 0xE0 && b <= 0xEF) {
            pending_ = 2, code_ = b & 0x0F, lo_ = b == 0xE0 ? 0xA0 : 0x80, hi_ = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            pending_ = 3, code_ = b & 0x07, lo_ = b == 0xF0 ? 0x90 : 0x80, hi_ = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return Step::invalid;
        }
        return Step::more;
    }
    if (b < lo_ || b > hi_) {
        pending_ = 0;
        return Step::broken;
    }
    code_ = (code_ << 6) | (b & 0x3F);
    lo_ = 0x80, hi_ = 0xBF;
    return --pending_ == 0 ? Step::character : Step::more;
}

}  // namespace fw::utf8
