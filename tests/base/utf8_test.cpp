#include "base/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telmor {
namespace {

// Validation and the step of one character from the start, over the same texts.
TEST(Utf8, ValidatesAndDecodesTheFirstCharacter) {
    struct Case {
        std::string text;
        bool valid;
        char32_t first;            // the first character, when one starts the text
        std::size_t first_length;  // 0: no well-formed sequence starts the text
    };
    const Case cases[] = {
        {"", true, 0, 0},
        {"plain", true, U'p', 1},
        {"caf\xc3\xa9", true, U'c', 1},
        {"\xc3\xa9", true, U'\u00E9', 2},
        {"gr\u00F6\u00DFer \u2192 \u2713", true, U'g', 1},
        {"\xe2\x82\xac", true, U'\u20AC', 3},
        {"\xf0\x9f\x98\x80", true, U'\U0001F600', 4},
        {"\xf4\x8f\xbf\xbf", true, U'\U0010FFFF', 4},
        {"\xef\xbb\xbf", true, U'\uFEFF', 3},
        {"\xe2\x82", false, 0, 0},          // cut short
        {"\xc3", false, 0, 0},              // cut short at the end
        {"ab\xC3", false, U'a', 1},         // cut short after text
        {"\xc0\xaf", false, 0, 0},          // overlong
        {"\xe0\x80\x80", false, 0, 0},      // overlong
        {"\xed\xa0\x80", false, 0, 0},      // surrogate
        {"\xf4\x90\x80\x80", false, 0, 0},  // past U+10FFFF
        {"\xff", false, 0, 0},              // never a lead byte
        {"\x80", false, 0, 0},              // stray continuation byte
        {"a\xc3(b", false, U'a', 1},        // bad continuation byte
        {"\xc3(b", false, 0, 0},
    };
    for (const auto& c : cases) {
        const auto name = testing::PrintToString(c.text);
        EXPECT_EQ(is_valid_utf8(c.text), c.valid) << name;
        if (!c.text.empty()) {
            const Utf8Char first = decode_utf8_at(c.text, 0);
            EXPECT_EQ(first.length, c.first_length) << name;
            if (first.length > 0) {
                EXPECT_EQ(first.code_point, c.first) << name;
            }
        }
    }
}

TEST(Utf8, ReplacesWhatIsNotText) {
    EXPECT_EQ(with_valid_utf8("a\xff\xc3(\xc3\xa9"), "a\xEF\xBF\xBD\xEF\xBF\xBD(\xc3\xa9");
    EXPECT_EQ(with_valid_utf8("\xed\xa0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

// Cutting at a character boundary, never inside a character.
TEST(Utf8, BoundariesAndPrefixes) {
    struct Case {
        std::string text;
        std::size_t offset;
        std::size_t boundary;  // utf8_boundary_at_or_below(text, offset)
    };
    const std::string e_acute = "ab\u00E9cd";  // é at 2..3
    const std::string emoji = "\U0001F600x";   // at 0..3
    const Case cases[] = {
        {"", 0, 0},
        {"abc", 0, 0},
        {"abc", 2, 2},
        {"abc", 3, 3},
        {"abc", 9, 3},
        {e_acute, 2, 2},
        {e_acute, 3, 2},  // never inside the é
        {e_acute, 4, 4},
        {emoji, 1, 0},
        {emoji, 3, 0},
        {emoji, 4, 4},
        // Continuation bytes with no lead step back to the start.
        {"\x80\x80\x80", 2, 0},
    };
    for (const auto& c : cases) {
        const auto name = testing::PrintToString(c.text) + " at " + std::to_string(c.offset);
        EXPECT_EQ(utf8_boundary_at_or_below(c.text, c.offset), c.boundary) << name;
        EXPECT_EQ(utf8_prefix(c.text, c.offset), c.text.substr(0, c.boundary)) << name;
    }
}

TEST(Utf8, EncodesEachLengthAndRefusesPastTheLast) {
    const std::pair<char32_t, std::string> cases[] = {
        {U'\0', std::string(1, '\0')},
        {U'A', "A"},
        {U'\u00DF', "\xC3\x9F"},
        {U'\u07FF', "\xDF\xBF"},
        {U'\u0800', "\xE0\xA0\x80"},
        {U'\u20AC', "\xE2\x82\xAC"},
        {U'\uFFFF', "\xEF\xBF\xBF"},
        {U'\U00010000', "\xF0\x90\x80\x80"},
        {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
        {char32_t{0x110000}, ""},
    };
    for (const auto& [code_point, bytes] : cases) {
        std::string out = "<";
        append_utf8(out, code_point);
        EXPECT_EQ(out, "<" + bytes) << static_cast<unsigned long>(code_point);
        if (!bytes.empty()) {
            const Utf8Char back = decode_utf8_at(bytes, 0);
            EXPECT_EQ(back.code_point, code_point);
            EXPECT_EQ(back.length, bytes.size());
        }
    }
}

}  // namespace
}  // namespace telmor
