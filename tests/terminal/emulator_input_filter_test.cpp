/*
 * Tests the input filter and the screen emulator. The first test runs a table of inputs and
 * expected outputs through a fresh filter, whole and again in pieces of 1, 2, 3 and 7 bytes, so a
 * sequence split across calls must give the same bytes. The second feeds inputs that once broke
 * the emulator, checks the cursor stays on the screen, then clears and writes "ok" to show it
 * still draws. The last checks the size floor.
 */
#include "terminal/emulator_input_filter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "terminal/screen_emulator.hpp"

namespace telmor::terminal {
namespace {

// Count copies of '1' joined by the separator: params(3) is "1;1;1", params(2, ':') is "1:1".
std::string params(int count, char separator = ';') {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out += separator;
        out += '1';
    }
    return out;
}

const std::string esc = "\x1b";
const std::string cancel = "\x1b\x18";  // what the emulator sees of a dropped CSI
const std::string replacement = "\xEF\xBF\xBD";

// A new filter per call so no state carries between cases. With split_every 3, a 7-byte input goes
// in as pieces of 3, 3 and 1 bytes into the same output.
std::string filtered(std::string_view input, size_t split_every = 0) {
    // The 80 matches the "a repeat writes at most a line" case, where a count of 99999 comes out
    // as 80 letters.
    EmulatorInputFilter filter(80);
    std::string out;
    if (split_every == 0) {
        filter.filter(input, out);
        return out;
    }
    for (size_t at = 0; at < input.size(); at += split_every)
        filter.filter(input.substr(at, split_every), out);
    return out;
}

TEST(EmulatorInputFilter, KeepsWhatTheEmulatorSurvivesAndDropsTheRest) {
    struct Case {
        const char* name;
        std::string input;
        std::string expected;
    };
    // A dropped sequence becomes the cancel pair and what follows passes: "a", ESC [ with 17
    // parameters and "m", then "x" gives "a", cancel, "x", while 16 parameters pass whole. A
    // dropped repeat is followed by the repeated text: "a" ESC [3b gives "a", cancel, "aaa".
    const Case cases[] = {
        {"text and ordinary sequences pass", "a\x1b[1;31mb\x1b]0;t\x07\x1b(B\x1b[?1049h\r\n",
         "a\x1b[1;31mb\x1b]0;t\x07\x1b(B\x1b[?1049h\r\n"},
        {"16 parameters pass", esc + "[" + params(16) + "mx", esc + "[" + params(16) + "mx"},
        {"17 parameters are dropped", "a" + esc + "[" + params(17) + "mx", "a" + cancel + "x"},
        {"17 with colons", esc + "[" + params(17, ':') + "Hx", cancel + "x"},
        {"16 bare separators, any final byte", esc + "[" + std::string(16, ';') + "@x",
         cancel + "x"},
        {"a leader and many parameters", esc + "[?" + params(40) + "hx", cancel + "x"},
        {"controls inside a sequence keep it going", esc + "[" + params(9) + "\n" + params(9) + "m",
         cancel},
        {"ESC abandons a sequence", esc + "[1;2" + esc + "[3m", esc + "[1;2" + esc + "[3m"},
        {"CAN cancels it", esc + "[1;2\x18;3;4m", esc + "[1;2\x18;3;4m"},
        {"an intermediate ends the parameters", esc + "[1 " + std::string(20, ';'),
         esc + "[1 ;" + std::string(19, ';')},
        {"an over-long sequence is dropped", esc + "[" + std::string(600, '1') + "mx",
         cancel + "x"},
        // The emulator starts a CSI there too.
        {"ESC [ after an intermediate", esc + "([" + params(20) + "mx", esc + "(\x18x"},
        {"ESC [ after bytes from 0x80 up", esc + "\xff [bx", esc + "\xff \x18x"},
        {"repeat with nothing printed", esc + "[bx", cancel + "x"},
        {"repeat of a letter", "a" + esc + "[3b", "a" + cancel + "aaa"},
        {"a repeat writes at most a line", "a" + esc + "[99999b",
         "a" + cancel + std::string(80, 'a')},
        {"a repeat of none writes one", "a" + esc + "[0b", "a" + cancel + "a"},
        {"repeat across colours", "a" + esc + "[31m" + esc + "[3b",
         "a" + esc + "[31m" + cancel + "aaa"},
        {"repeat of a box-drawing line", "\xe2\x94\x80" + esc + "[3b",
         "\xe2\x94\x80" + cancel + "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"},
        {"repeat of a wide character", "\xe4\xb8\x80" + esc + "[2b",
         "\xe4\xb8\x80" + cancel + "\xe4\xb8\x80\xe4\xb8\x80"},
        {"repeat after a control", "a\n" + esc + "[b", "a\n" + cancel},
        {"repeat after a cursor move", "a" + esc + "[5G" + esc + "[b", "a" + esc + "[5G" + cancel},
        {"repeat of a combining mark", "a\xcc\x81" + esc + "[b", "a\xcc\x81" + cancel + "\xcc\x81"},
        {"repeat of a zero-width space", "\xe2\x80\x8b" + esc + "[b",
         "\xe2\x80\x8b" + cancel + "\xe2\x80\x8b"},
        {"repeat of a string's text", esc + "]0;a" + esc + "[b", esc + "]0;a" + cancel},
        {"repeat after a string",
         esc +
             "]0;t\x07"
             "a" +
             esc + "[b",
         esc +
             "]0;t\x07"
             "a" +
             cancel + "a"},
        {"repeat of a C1 control", "\xc2\x80" + esc + "[b", cancel},
        {"C1 controls written as UTF-8 are dropped",
         "a\xc2\x94"
         "b\xc2\x9f",
         "ab"},
        {"what is no UTF-8 becomes U+FFFD",
         "\xff"
         "a\xe4\xb8"
         "b\xc0\xaf\xed\xa0\x80" +
             esc + "[m\xf4\x90\x80\x80",
         replacement + "a" + replacement + "b" + replacement + replacement + replacement + esc +
             "[m" + replacement},
        {"a character cut short by a sequence", "\xe4\xb8" + esc + "[m", replacement + esc + "[m"},
    };
    // SCOPED_TRACE adds the case name to any failure below.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(filtered(c.input), c.expected);
        // A sequence split across reads is judged as a whole.
        for (size_t split : {size_t{1}, size_t{2}, size_t{3}, size_t{7}})
            EXPECT_EQ(filtered(c.input, split), c.expected) << "in pieces of " << split;
    }
}

// What once crashed or froze the emulator now leaves a working screen.
TEST(ScreenEmulator, SurvivesSequencesThatBrokeIt) {
    struct Case {
        const char* name;
        int rows, cols;
        std::string input;
    };
    const Case cases[] = {
        {"17 parameters", 24, 80, esc + "[" + params(17) + "m"},
        {"16 colons", 24, 80, esc + "[" + params(17, ':') + "H"},
        {"17 parameters in pieces", 24, 80, esc + "[" + params(8) + ";" + params(9) + "m"},
        {"repeat before anything printed", 24, 80, esc + "[b"},
        {"repeat before anything printed, large", 50, 160, esc + "[b"},
        {"repeat of a combining mark", 24, 80, esc + "[5G\xcc\x81" + esc + "[b"},
        {"repeat after an intermediate", 24, 80, esc + " [b"},
        {"C1 controls written as UTF-8", 24, 80, "\xc2\x94\xc2\x94\xc2\x94"},
        {"repeat of a wide character from the last column", 3, 5, "\xe4\xba\x8c" + esc + "[9b"},
        {"repeat of a string's text", 3, 3,
         "ab\xc3\xa9" + esc + "]\x03box \xe2\x94\x80" + esc + "[9b"},
        {"one column and a wide character", 1, 1, "\xe4\xb8\x80\xe4\xb8\x80\xcc\x81x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenEmulator emulator(static_cast<std::uint16_t>(c.rows),
                                static_cast<std::uint16_t>(c.cols));
        emulator.feed(c.input);
        const auto before = emulator.snapshot();
        // cursor_col may equal cols, a position past the last column that the check allows; the
        // row must lie inside the screen.
        EXPECT_TRUE(before.cursor_col >= 0 && before.cursor_col <= before.cols &&
                    before.cursor_row >= 0 && before.cursor_row < before.rows)
            << before.cursor_row << "," << before.cursor_col;
        // Home, clear, then print "ok": the emulator still works if the two letters land in the
        // first two cells.
        emulator.feed(esc + "[H" + esc + "[2Jok");
        auto screen = emulator.snapshot();
        // Fatal, so cell(0, 1) is read only when a second column exists; the 1x1 case gets one
        // through the size floor tested below.
        ASSERT_GE(screen.cols, 2);
        EXPECT_EQ(screen.cell(0, 0)->text(), "o");
        EXPECT_EQ(screen.cell(0, 1)->text(), "k");
    }
}

TEST(ScreenEmulator, SizesBelowTheSafeMinimumAreRaised) {
    // A 1x1 request is raised to min_screen_rows by min_screen_cols, and the cell grid follows the
    // raised size.
    ScreenEmulator emulator(1, 1);
    auto screen = emulator.snapshot();
    EXPECT_EQ(screen.rows, min_screen_rows);
    EXPECT_EQ(screen.cols, min_screen_cols);
    EXPECT_EQ(screen.cells.size(), static_cast<size_t>(min_screen_rows * min_screen_cols));
}

}  // namespace
}  // namespace telmor::terminal
