#include "terminal/key_encoding.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using telmor::terminal::key_to_pty_bytes;
using telmor::terminal::KeyPress;

namespace {

struct Case {
    KeyPress press;
    std::optional<std::string> bytes;
};

KeyPress key(std::string value) {
    return KeyPress{std::move(value)};
}
KeyPress ctrl(std::string value) {
    return KeyPress{std::move(value), true};
}
KeyPress alt(std::string value) {
    return KeyPress{std::move(value), false, true};
}

TEST(KeyEncoding, Table) {
    const Case cases[] = {
        // Printable keys send their text; Shift is already in it, Meta is not looked at.
        {key("a"), "a"},
        {KeyPress{"A", false, false, true}, "A"},
        {KeyPress{"v", false, false, false, true}, "v"},
        {key("1"), "1"},
        {key(" "), " "},
        {key("\xc3\xa9"), "\xc3\xa9"},
        {key("<"), "<"},
        // Control with a letter: its control code, whatever the case; anything else: nothing.
        {ctrl("a"), "\x01"},
        {ctrl("c"), "\x03"},
        {ctrl("C"), "\x03"},
        {ctrl("z"), "\x1a"},
        {ctrl("Z"), "\x1a"},
        {ctrl("1"), std::nullopt},
        {ctrl("["), std::nullopt},
        {ctrl("Enter"), std::nullopt},
        {ctrl(""), std::nullopt},
        {KeyPress{"a", true, true}, "\x01"},  // Control wins over Alt
        // Alt: escape, then the text; named keys send nothing.
        {alt("x"),
         "\x1b"
         "x"},
        {alt("\xc3\xa9"), "\x1b\xc3\xa9"},
        {alt("ArrowLeft"), std::nullopt},
        {alt("Enter"), std::nullopt},
        // Named keys.
        {key("Enter"), "\r"},
        {key("Tab"), "\t"},
        {key("Backspace"), "\x7f"},
        {key("Escape"), "\x1b"},
        {key("ArrowUp"), "\x1b[A"},
        {key("ArrowDown"), "\x1b[B"},
        {key("ArrowRight"), "\x1b[C"},
        {key("ArrowLeft"), "\x1b[D"},
        {key("Home"), "\x1b[H"},
        {key("End"), "\x1b[F"},
        {key("PageUp"), "\x1b[5~"},
        {key("PageDown"), "\x1b[6~"},
        {key("Delete"), "\x1b[3~"},
        {KeyPress{"Enter", false, false, true, true}, "\r"},
        // Keys without a meaning for the shell.
        {key("F1"), std::nullopt},
        {key("F12"), std::nullopt},
        {key("Insert"), std::nullopt},
        {key("Shift"), std::nullopt},
        {key("Control"), std::nullopt},
        {key("Dead"), std::nullopt},
        {key("Unidentified"), std::nullopt},
        {key(""), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(key_to_pty_bytes(c.press), c.bytes)
            << "key " << testing::PrintToString(c.press.key) << " ctrl " << c.press.ctrl << " alt "
            << c.press.alt;
    }
}

}  // namespace
