#include "base/white_space.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"

#include <string>

namespace telmor {
namespace {

TEST(TrimWhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    struct Case {
        std::string text;
        std::string trimmed;
    };
    const Case cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"  a b  ", "a b"},
        {" \t\n\r\f\v", ""},
        {"\t\nx\r\n", "x"},
        {" inner  space ", "inner  space"},
        {"   ", ""},
        // Beyond ASCII: NEL, no-break space, Ogham space, the spaces U+2000..U+200A, line and
        // paragraph separators, narrow no-break, medium mathematical and ideographic space.
        {"\u0085a\u0085", "a"},
        {"\u00A0a\u00A0", "a"},
        {"\u1680a\u1680", "a"},
        {"\u2000a\u200A", "a"},
        {"\u2003\u2005a\u2006\u2009", "a"},
        {"\u2028a\u2029", "a"},
        {"\u202Fa\u205F", "a"},
        {"\u3000a\u3000", "a"},
        {"\u3000 \u00A0\t", ""},
        {" caf\u00E9\u3000", "caf\u00E9"},
        // Inside the text, white space stays.
        {"a\u00A0b", "a\u00A0b"},
        // Zero width space and the byte order mark are not White_Space.
        {"\u200Ba\u200B", "\u200Ba\u200B"},
        {"\uFEFFa\uFEFF", "\uFEFFa\uFEFF"},
        {" \u200B ", "\u200B"},
        // Bytes that are not well-formed UTF-8 are never white space: a lone continuation byte
        // that would be NEL's or NBSP's second byte, a cut-short sequence, an overlong space.
        {"\x85-\xA0", "\x85-\xA0"},
        {" \x85 ", "\x85"},
        {"a\xC2", "a\xC2"},
        {"\xE3\x80 a", "\xE3\x80 a"},
        {"\xC0\xA0-\xC0\xA0", "\xC0\xA0-\xC0\xA0"},
        {"\xFF \xFF", "\xFF \xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trim_white_space(c.text), c.trimmed) << testing::PrintToString(c.text);
    }
    // Each White_Space character beyond ASCII, at either end; U+200B and U+FEFF never.
    for (char32_t cp = 0x80; cp < 0x3100; ++cp) {
        const bool white = cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
                           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 ||
                           cp == 0x202F || cp == 0x205F || cp == 0x3000;
        std::string ch;
        append_utf8(ch, cp);
        const std::string text = ch + "a" + ch;
        EXPECT_EQ(trim_white_space(text), white ? "a" : text) << std::hex << +cp;
        EXPECT_EQ(is_white_space(cp), white) << std::hex << +cp;
    }
}

}  // namespace
}  // namespace telmor
