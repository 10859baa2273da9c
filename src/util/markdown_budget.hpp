#pragma once

#include <cstddef>
#include <string_view>

// Markdown is converted on the UI thread, so what one conversion may cost is bounded: cmark-gfm's
// table extension is quadratic in the pipes of a row, and pads every row to the header's width,
// so a few kilobytes can take seconds and give megabytes. These bounds keep any input to about
// a frame's worth of work.
namespace telmor::util {

// Converted as Markdown; the rest of a longer text is shown as escaped plain text.
inline constexpr std::size_t max_markdown_bytes = 256 * 1024;
// Table cells over all tables, counting each row as wide as its header or its own pipes.
inline constexpr std::size_t max_table_cells = 20000;
// Pipes on one line of a table.
inline constexpr std::size_t max_table_line_pipes = 256;
// What link references may add to the HTML. Every use of a reference copies its definition's
// target and title, in the parse already, so a long target used often makes megabytes of a few
// kilobytes; such a text is shown escaped instead. Everything else renders to a small multiple
// of its size.
inline constexpr std::size_t max_rendered_bytes = 4u << 20;

// The measures behind the two checks below, taken line by line so that a text that grows can be
// scanned once: feeding a text in pieces that each end at a line break gives the same answers
// as feeding it whole. A copy keeps the state reached so far.
class BudgetScan {
  public:
    // Lines split at "\n"; the piece after the last line break, if not empty, is a line too.
    void feed(std::string_view text);
    bool tables_ok() const { return !tables_over_; }
    bool references_ok() const;

  private:
    void feed_line(std::string_view line);

    std::size_t cells_ = 0;
    std::size_t columns_ = 0;
    bool in_table_ = false;
    bool tables_over_ = false;
    bool previous_blank_ = true;  // before the first line: no header to start a table under
    std::size_t previous_pipes_ = 0;
    std::size_t definition_ = 0;  // length of the definition being measured; 0 outside one
    std::size_t longest_definition_ = 0;
    std::size_t closing_brackets_ = 0;
};

// Whether the tables `markdown` would form stay within the bounds above. Errs towards seeing
// tables: a delimiter row under any text starts one, and it runs to the next blank line.
bool tables_within_budget(std::string_view markdown);

// Whether link references could add more than max_rendered_bytes: the longest text that may be
// a definition (to the next blank line) times the "]" that could close a use.
bool references_within_budget(std::string_view markdown);

// The longest prefix of `markdown` of at most `limit` bytes that ends at a line break (or, for a
// single overlong line, at a character boundary).
std::size_t markdown_cut(std::string_view markdown, std::size_t limit);

}  // namespace telmor::util
