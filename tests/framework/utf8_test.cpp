// The UTF-8 decoder against the boundaries of Unicode's table of well-formed
// sequences: the first and last character of each length, the overlong
// forms, the surrogates, what lies above U+10FFFF, and sequences cut short.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/utf8.hpp"

namespace {

using Step = fw::utf8::Decoder::Step;

// What the decoder makes of the bytes: "U+XXXX" for each character, "bad" for
// each ill-formed subsequence, "cut" for a sequence the bytes end inside.
std::string trace(const std::string& bytes) {
    // Bytes are fed one at a time; i moves on after every step but broken, when the same byte
    // starts afresh. For "\xE2\x82A": E2 and 82 give more, A gives broken ("bad"), and A fed again
    // gives U+0041, so the trace is "bad U+0041".
    fw::utf8::Decoder d;
    std::string out;
    auto add = [&](const std::string& word) { out += (out.empty() ? "" : " ") + word; };
    for (std::size_t i = 0; i < bytes.size();) {
        switch (d.feed(static_cast<unsigned char>(bytes[i]))) {
            case Step::more: ++i; break;
            case Step::character: {
                char hex[16];
                // %04X pads to at least four hex digits, so 0x41 prints as U+0041 while U+10000
                // keeps its five.
                std::snprintf(hex, sizeof hex, "U+%04X", unsigned(d.code_point()));
                add(hex);
                ++i;
                break;
            }
            case Step::invalid:
                add("bad");
                ++i;
                break;
            case Step::broken:
                add("bad");  // the byte is fed again
                break;
        }
    }
    // Bytes that stop inside a sequence get no step for the missing part, so the open sequence is
    // reported once at the end as "cut".
    if (d.in_sequence()) add("cut");
    return out;
}

struct Case {
    const char* name;
    std::string bytes;
    const char* decoded;
};

// Each ill-formed sequence in the table yields one "bad" per byte, since none of its bytes goes on
// to complete a character. A new lead after a cut sequence still decodes: in "\xF0\x9F\xC3\xA9",
// C3 breaks the four-byte sequence, is fed again, and with A9 gives U+00E9.
const std::vector<Case> kCases = {
    {"ASCII", "A~\x7F", "U+0041 U+007E U+007F"},
    {"the nul byte", std::string(1, '\0'), "U+0000"},
    {"first and last of two bytes", "\xC2\x80\xDF\xBF", "U+0080 U+07FF"},
    {"first and last of three bytes", "\xE0\xA0\x80\xEF\xBF\xBF", "U+0800 U+FFFF"},
    {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", "U+D7FF U+E000"},
    {"first and last of four bytes", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "U+10000 U+10FFFF"},
    {"a euro sign between letters",
     "a\xE2\x82\xAC"
     "b",
     "U+0061 U+20AC U+0062"},
    {"overlong two bytes C0", "\xC0\x80", "bad bad"},
    {"overlong two bytes C1", "\xC1\xBF", "bad bad"},
    {"overlong three bytes E0 80", "\xE0\x80\x80", "bad bad bad"},
    {"overlong three bytes E0 9F", "\xE0\x9F\xBF", "bad bad bad"},
    {"overlong four bytes F0 8F", "\xF0\x8F\xBF\xBF", "bad bad bad bad"},
    {"a high surrogate ED A0", "\xED\xA0\x80", "bad bad bad"},
    {"a low surrogate ED BF", "\xED\xBF\xBF", "bad bad bad"},
    {"above U+10FFFF: F4 90", "\xF4\x90\x80\x80", "bad bad bad bad"},
    {"above U+10FFFF: F5", "\xF5\x80\x80\x80", "bad bad bad bad"},
    {"a five-byte lead", "\xF8\x88\x80\x80\x80", "bad bad bad bad bad"},
    {"a six-byte lead", "\xFC\x84\x80\x80\x80\x80", "bad bad bad bad bad bad"},
    {"FE and FF", "\xFE\xFF", "bad bad"},
    {"a lone continuation byte", "\x80", "bad"},
    {"two bytes cut by the end", "\xC3", "cut"},
    {"three bytes cut by the end", "\xE2\x82", "cut"},
    {"four bytes cut by the end", "\xF0\x9F\x98", "cut"},
    {"a sequence cut by a letter",
     "\xE2\x82"
     "A",
     "bad U+0041"},
    {"a sequence cut by a new lead", "\xF0\x9F\xC3\xA9", "bad U+00E9"},
    {"a sequence cut by a byte that leads nothing", "\xE2\xFF", "bad bad"},
};

TEST(Utf8Decoder, DecodesEachCaseOfTheTable) {
    for (const auto& c : kCases) EXPECT_EQ(trace(c.bytes), c.decoded) << c.name;
}

// After broken the decoder has dropped the open sequence, so the same byte fed again decodes on
// its own as '('.
TEST(Utf8Decoder, AByteThatBreaksASequenceIsLeftToBeFedAgain) {
    fw::utf8::Decoder d;
    EXPECT_EQ(d.feed(0xE2), Step::more);
    EXPECT_TRUE(d.in_sequence());
    EXPECT_EQ(d.feed('('), Step::broken);
    EXPECT_FALSE(d.in_sequence());
    EXPECT_EQ(d.feed('('), Step::character);
    EXPECT_EQ(d.code_point(), U'(');
}

// F0 9F 98 80 is a four-byte sequence: the first three bytes each give more and leave the sequence
// open, and the fourth completes U+1F600 and closes it.
TEST(Utf8Decoder, ReportsEveryByteOfASequenceButTheLastAsMore) {
    fw::utf8::Decoder d;
    for (unsigned char b : {0xF0, 0x9F, 0x98}) EXPECT_EQ(d.feed(b), Step::more) << int(b);
    EXPECT_EQ(d.feed(0x80), Step::character);
    EXPECT_EQ(d.code_point(), U'\U0001F600');
    EXPECT_FALSE(d.in_sequence());
}

}  // namespace
