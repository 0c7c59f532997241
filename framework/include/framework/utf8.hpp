#pragma once
// UTF-8 decoding a byte at a time: which bytes lead a sequence, which may
// follow, and where a sequence is ill-formed. Holds the partial sequence and
// no more, so a reader of any length costs a few bytes.
#include <cstdint>

namespace fw::utf8 {

class Decoder {
public:
    enum class Step : std::uint8_t {
        more,       // the byte began or went on with a sequence
        character,  // the byte ended a character: see code_point()
        invalid,    // the byte cannot lead a sequence: it is one ill-formed subsequence
        broken,     // the byte cannot go on with the sequence begun: the bytes before it are one
                    // ill-formed subsequence; the byte itself is not taken and is fed again
    };

    Step feed(unsigned char byte);
    // The character that the last Step::character ended.
    char32_t code_point() const { return code_; }
    // True while a sequence has begun and not yet ended.
    bool in_sequence() const { return pending_ != 0; }

private:
    std::uint8_t pending_ = 0;             // continuation bytes the sequence still needs
    unsigned char lo_ = 0x80, hi_ = 0xBF;  // the range of the next continuation byte
    char32_t code_ = 0;
};

}  // namespace fw::utf8
