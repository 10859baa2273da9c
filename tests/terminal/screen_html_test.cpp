/*
 * Tests render_screen, which turns a ScreenSnapshot into text with html_rows rows, each ending in
 * a newline and padded with blanks to html_cols cells; same-styled cells share a span, markup
 * characters are escaped, and the cursor is a span of its own. The expected rows are written 160
 * cells wide. Most cases feed escape sequences through ScreenEmulator and compare with page(). One
 * case builds a snapshot by hand to put the cursor past the screen's edge. A last table tests
 * color_to_css.
 */
#include "terminal/screen_html.hpp"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "terminal/color_css.hpp"
#include "terminal/screen_emulator.hpp"

using namespace telmor::terminal;

namespace {

// The cursor is a left border on the cell's text, with no foreground or background of its own.
const std::string cursor_open = "<span style=\"border-left:2px solid #c0c5ce;margin-left:-1px;\">";
std::string cursor(const std::string& contents) {
    return cursor_open + contents + "</span>";
}
std::string blanks(int n) {
    return std::string(static_cast<size_t>(n), ' ');
}
std::string styled(const std::string& style, const std::string& contents) {
    return "<span style=\"" + style + "\">" + contents + "</span>";
}

// The whole rendered text: the given rows as written, every other row 160 blanks.
std::string page(const std::map<int, std::string>& rows) {
    std::string out;
    for (int row = 0; row < html_rows; ++row) {
        auto it = rows.find(row);
        out += it != rows.end() ? it->second : blanks(html_cols);
        out += '\n';
    }
    return out;
}

std::string render(int rows, int cols, const std::string& input) {
    ScreenEmulator emulator(static_cast<uint16_t>(rows), static_cast<uint16_t>(cols));
    emulator.feed(input);
    return render_screen(emulator.snapshot());
}

// Moves the cursor to row 10 so the rows under test hold no cursor.
const std::string park = "\x1b[11;1H";
// Row 10 as it looks with the cursor parked at its first column.
const std::string parked_row = cursor(" ") + blanks(159);

TEST(ScreenHtml, ScreensWrittenThroughTheEmulator) {
    struct Case {
        const char* name;
        int rows, cols;
        std::string input;
        std::map<int, std::string> expected;
    };
    const Case cases[] = {
        {"empty screen", 50, 160, "", {{0, cursor(" ") + blanks(159)}}},
        {"hidden cursor is drawn", 50, 160, "\x1b[?25l", {{0, cursor(" ") + blanks(159)}}},
        {"plain text carries no markup",
         50,
         160,
         "hello" + park,
         {{0, "hello" + blanks(155)}, {10, parked_row}}},
        {"same style shares a span, bold opens another",
         50,
         160,
         "\x1b[31mab\x1b[1mc\x1b[0md" + park,
         {{0, styled("color:#ff5555;", "ab") + styled("color:#ff5555;font-weight:bold;", "c") +
                  "d" + blanks(156)},
          {10, parked_row}}},
        {"background only",
         50,
         160,
         "\x1b[44mx\x1b[0m" + park,
         {{0, styled("background:#bd93f9;", "x") + blanks(159)}, {10, parked_row}}},
        {"bright, 256-colour and direct colours",
         50,
         160,
         "\x1b[91mA\x1b[38;5;196mB\x1b[48;2;1;2;3mC\x1b[0m" + park,
         {{0, styled("color:#ff6e6e;", "A") + styled("color:#ff0000;", "B") +
                  styled("color:#ff0000;background:#010203;", "C") + blanks(157)},
          {10, parked_row}}},
        {"markup characters are escaped",
         50,
         160,
         "<&\"'>" + park,
         {{0, "&lt;&amp;&quot;'&gt;" + blanks(155)}, {10, parked_row}}},
        {"escaped inside a span and under the cursor",
         50,
         160,
         "\x1b[32m<\x1b[0m&\x1b[1;2H",
         {{0, styled("color:#50fa7b;", "&lt;") + cursor("&amp;") + blanks(158)}}},
        {"cursor interrupts a styled run",
         50,
         160,
         "\x1b[32mabc\x1b[1;2H",
         {{0, styled("color:#50fa7b;", "a") + cursor("b") + styled("color:#50fa7b;", "c") +
                  blanks(157)}}},
        {"cursor never carries the cell's colours",
         50,
         160,
         "\x1b[1;41mX\x1b[1;1H",
         {{0, cursor("X") + blanks(159)}}},
        {"small screen: rows padded to the grid",
         24,
         80,
         "hi\x1b[6;1H",
         {{0, "hi" + blanks(158)},
          {1, blanks(160)},
          {5, cursor(" ") + blanks(159)},
          {23, blanks(160)},
          {24, blanks(160)}}},
        {"styled last cell keeps its span over the padding",
         24,
         80,
         "\x1b[80G\x1b[31mZ\x1b[0m\x1b[6;1H",
         {{0, blanks(79) + styled("color:#ff5555;", "Z" + blanks(80))},
          {5, cursor(" ") + blanks(159)}}},
        {"combining mark stays in its cell",
         50,
         160,
         "e\xcc\x81!" + park,
         {{0, "e\xcc\x81!" + blanks(158)}, {10, parked_row}}},
        {"wide character takes two columns",
         50,
         160,
         "\xe6\xbc\xa2x" + park,
         {{0, "\xe6\xbc\xa2x" + blanks(157)}, {10, parked_row}}},
        {"lines scrolled off the top are gone",
         3,
         10,
         "1\r\n2\r\n3\r\n4",
         {{0, "2" + blanks(159)}, {1, "3" + blanks(159)}, {2, "4" + cursor(" ") + blanks(158)}}},
        {"alternate screen is the one shown",
         50,
         160,
         "main\x1b[?1049h\x1b[Halt" + park,
         {{0, "alt" + blanks(157)}, {10, parked_row}}},
        {"leaving the alternate screen restores the main one",
         50,
         160,
         "main\x1b[?1049h\x1b[Halt\x1b[?1049l" + park,
         {{0, "main" + blanks(156)}, {10, parked_row}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render(c.rows, c.cols, c.input), page(c.expected)) << c.name;
    }
}

TEST(ScreenHtml, PositionsOutsideTheScreen) {
    // A styled run stays open over blanks past the screen's edge and is closed for a cursor
    // there; the emulator never reports such a cursor, so the snapshot is built by hand.
    ScreenSnapshot screen;
    // Two cells on the screen with the cursor at column 4: the span covers "ab" and two blanks,
    // the cursor closes it, and 155 blanks follow: 4 + 1 + 155 = 160.
    screen.rows = 1;
    screen.cols = 2;
    screen.cursor_row = 0;
    screen.cursor_col = 4;
    screen.cells.resize(2);
    for (size_t i = 0; i < 2; ++i) {
        screen.cells[i].text_bytes[0] = static_cast<char>('a' + i);
        screen.cells[i].text_size = 1;
        screen.cells[i].fg = Color::indexed(1);
    }
    EXPECT_EQ(render_screen(screen),
              page({{0, styled("color:#ff5555;", "ab  ") + cursor(" ") + blanks(155)}}));
}

TEST(ColorToCss, Table) {
    struct Case {
        Color color;
        std::optional<std::string> css;
    };
    const Case cases[] = {
        {Color{}, std::nullopt},
        {Color::indexed(0), "#282a36"},
        {Color::indexed(1), "#ff5555"},
        {Color::indexed(7), "#f8f8f2"},
        {Color::indexed(8), "#6272a4"},
        {Color::indexed(15), "#ffffff"},
        {Color::indexed(16), "#000000"},
        {Color::indexed(21), "#0000ff"},
        {Color::indexed(67), "#336699"},
        {Color::indexed(196), "#ff0000"},
        {Color::indexed(231), "#ffffff"},
        {Color::indexed(232), "#080808"},
        {Color::indexed(255), "#eeeeee"},
        {Color::rgb(1, 2, 3), "#010203"},
        {Color::rgb(0xab, 0xcd, 0xef), "#abcdef"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(color_to_css(c.color), c.css) << int(c.color.kind) << " " << int(c.color.index);
    }
}

}  // namespace
