#include "util/display_name.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/utf8.hpp"

namespace telmor::util {
namespace {

std::string fmt_hex(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\u%04X", static_cast<unsigned>(c));
    return buffer;
}

// Encodes one code point so that each test input is built as real UTF-8.
std::string utf8(char32_t c) {
    std::string out;
    append_utf8(out, c);
    return out;
}

// Each character that reorders text or shows nothing is written out where it stands.
TEST(DisplayName, WritesOutReorderingAndInvisibleCharacters) {
    const char32_t written_out[] = {
        0x202A, 0x202B,  0x202C, 0x202D, 0x202E,  // embeddings, overrides
        0x2066, 0x2067,  0x2068, 0x2069,          // isolates
        0x200E, 0x200F,  0x061C,                  // marks
        0x200B, 0x200C,  0x200D, 0x2060, 0xFEFF,  // zero-width
        0x00AD, 0x180E,  0x034F, 0x2061, 0x2064,  // soft hyphen and similar
        0x3164, 0xE0041, 0x0000, 0x001B, 0x000A, 0x007F, 0x0085,
    };
    for (const char32_t c : written_out) {
        // Surrounding the character with a and b checks that escaping leaves its neighbours intact
        // and replaces exactly that one character.
        const std::string name = "a" + utf8(c) + "b";
        const std::string expected = fmt_hex(c);
        EXPECT_EQ(display_name(name), "a" + expected + "b") << expected;
    }
}

TEST(DisplayName, SpoofedNamesDifferFromWhatTheyPoseAs) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"invoice\u202Etxt.exe", "invoice\\u202Etxt.exe"},
        {"README\u200B.md", "README\\u200B.md"},
        {"h6\u202Eniam", "h6\\u202Eniam"},
        {"\xEF\xBB\xBFmain", "\\uFEFFmain"},
        // Ordinary names, right-to-left scripts and emoji stay as they are.
        {"src/main.cpp", "src/main.cpp"},
        {"feature/ünïcödé-名前", "feature/ünïcödé-名前"},
        {"\u05E9\u05DC\u05D5\u05DD.txt", "\u05E9\u05DC\u05D5\u05DD.txt"},
        {"family \U0001F468\u200D\U0001F469", "family \U0001F468\\u200D\U0001F469"},
        {"", ""},
        {"bad\xFFname", "bad\uFFFDname"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(display_name(c.name), c.shown) << c.shown;
    // A name with a hidden character must never render the same as the name it imitates.
    EXPECT_NE(display_name("README\u200B.md"), display_name("README.md"));
}

// The pieces a view sets apart: the name's own text in runs, each written-out character alone.
TEST(DisplayName, PiecesSetTheWrittenOutCharactersApart) {
    using P = NamePiece;
    const struct {
        std::string name;
        std::vector<NamePiece> pieces;
    } cases[] = {
        {"", {}},
        {"README.md", {P{"README.md", false}}},
        {"invoice\u202Etxt.exe", {P{"invoice", false}, P{"\\u202E", true}, P{"txt.exe", false}}},
        {"\u2067\u2069", {P{"\\u2067", true}, P{"\\u2069", true}}},
        {"\u200Bmain\uFEFF", {P{"\\u200B", true}, P{"main", false}, P{"\\uFEFF", true}}},
        {"bad\xFFname", {P{"bad\uFFFDname", false}}},
    };
    // Joining the pieces must give display_name's string, so splitting neither drops nor adds
    // text.
    for (const auto& c : cases) {
        const auto pieces = display_name_pieces(c.name);
        EXPECT_EQ(pieces, c.pieces) << display_name(c.name);
        std::string joined;
        for (const auto& piece : pieces)
            joined += piece.text;
        EXPECT_EQ(joined, display_name(c.name));
    }
}

}  // namespace
}  // namespace telmor::util
