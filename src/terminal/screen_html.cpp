/*
 * Turns a ScreenSnapshot into the body of a pre element of exactly html_rows lines of html_cols
 * positions. Each row is walked left to right while the style of the open span is tracked. A cell
 * opens a new span only when its Style differs from the current one, default cells are written
 * bare, and positions for which the snapshot has no cell become spaces. The cursor cell is wrapped
 * in a bordered span of its own, and that resets the tracked style, so the next cell
 * re-establishes its own.
 */
#include "terminal/screen_html.hpp"

#include <array>
#include <string_view>

#include "base/html.hpp"
#include "terminal/color_css.hpp"

namespace telmor::terminal {

namespace {

constexpr std::string_view cursor_open =
    "<span style=\"border-left:2px solid #c0c5ce;margin-left:-1px;\">";
constexpr std::string_view span_close = "</span>";
// A plain 50 × 160 grid needs 50 × 161 = 8,050 bytes (one newline per row); the reserve leaves
// room for span markup on top of that.
constexpr std::size_t reserve_bytes = 32000;

// A cell's style as CSS pieces: fg and bg hold what color_to_css wrote and count only when the
// matching has_ flag is set.
struct Style {
    std::array<char, 7> fg{};
    std::array<char, 7> bg{};
    bool has_fg = false;
    bool has_bg = false;
    bool bold = false;

    static Style of(const Cell& cell) {
        Style s;
        s.has_fg = color_to_css(cell.fg, s.fg);
        s.has_bg = color_to_css(cell.bg, s.bg);
        s.bold = cell.bold;
        return s;
    }
    bool plain() const { return !has_fg && !has_bg && !bold; }
    // Colour text is compared only when it is present, so two styles without a foreground are
    // equal whatever fg holds.
    friend bool operator==(const Style& a, const Style& b) {
        return a.has_fg == b.has_fg && a.has_bg == b.has_bg && a.bold == b.bold &&
               (!a.has_fg || a.fg == b.fg) && (!a.has_bg || a.bg == b.bg);
    }
};

void open_span(const Style& s, std::string& out) {
    out += "<span style=\"";
    if (s.has_fg) {
        out += "color:";
        // The whole array is appended, so all seven characters end up in the style attribute.
        out.append(s.fg.data(), s.fg.size());
        out += ';';
    }
    if (s.has_bg) {
        out += "background:";
        out.append(s.bg.data(), s.bg.size());
        out += ';';
    }
    if (s.bold)
        out += "font-weight:bold;";
    out += "\">";
}

void append_contents(const Cell& cell, std::string& out) {
    // The right half of a wide character adds nothing: its left half already covers both
    // columns, and a blank here would push the rest of the row one column to the right.
    if (cell.wide_tail)
        return;
    auto text = cell.text();
    // An empty cell still takes one column as a space, which keeps later cells aligned.
    if (text.empty()) {
        out += ' ';
    } else if (text.size() == 1 && text[0] != '&' && text[0] != '<' && text[0] != '>' &&
               text[0] != '"') {
        out += text[0];  // the common case, without a call per cell
    } else {
        html_escape_into(text, out);
    }
}

// Compares the raw Cell attributes, which is cheaper than building a Style with two colour
// conversions.
bool same_attributes(const Cell& a, const Cell& b) {
    return a.fg == b.fg && a.bg == b.bg && a.bold == b.bold;
}

}  // namespace

std::string render_screen(const ScreenSnapshot& screen) {
    std::string out;
    out.reserve(reserve_bytes);
    const int cursor_row = screen.cursor_row;
    const int cursor_col = screen.cursor_col;

    // The loops run over the fixed HTML grid, not the snapshot's size; where screen.cell returns
    // null, a space is written.
    for (int row = 0; row < html_rows; ++row) {
        Style current;
        bool span_open = false;
        const Cell* previous = nullptr;  // the last cell whose style was applied
        auto close_span = [&] {
            if (span_open)
                out += span_close;
            span_open = false;
        };
        for (int col = 0; col < html_cols; ++col) {
            const Cell* cell = screen.cell(row, col);
            // The cursor span closes at once, so afterwards current is set to plain and previous
            // to null. The next styled cell then opens a fresh span even if it matches the cell
            // before the cursor.
            if (row == cursor_row && col == cursor_col) {
                close_span();
                out += cursor_open;
                if (cell) {
                    append_contents(*cell, out);
                } else {
                    out += ' ';
                }
                out += span_close;
                current = Style{};
                previous = nullptr;
                continue;
            }
            if (!cell) {
                out += ' ';
                continue;
            }
            // Cells with the attributes of the previous cell need no colour conversion.
            if (!(previous && same_attributes(*previous, *cell))) {
                Style style = Style::of(*cell);
                // Cells whose attributes differ but whose CSS comes out the same keep the span
                // that is already open.
                if (!(style == current)) {
                    close_span();
                    // A plain style only closes the span and opens none, so default text carries
                    // no markup.
                    if (!style.plain()) {
                        open_span(style, out);
                        span_open = true;
                    }
                    current = style;
                }
            }
            previous = cell;
            append_contents(*cell, out);
        }
        // Spans never cross a newline: each row closes its own span before '\n'.
        close_span();
        out += '\n';
    }
    return out;
}

}  // namespace telmor::terminal
