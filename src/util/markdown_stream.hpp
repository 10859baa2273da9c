#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "util/markdown_budget.hpp"

namespace telmor::util {

// The HTML of a Markdown text as a run of blocks: those that text added later can no longer
// change, then the last one, which it can. Joined, they are md_to_html of the text.
struct MarkdownBlocks {
    // Shared with later versions of the same text, which only append to it: the first
    // `closed_count` entries are this version's.
    std::shared_ptr<const std::vector<std::string>> closed;
    std::size_t closed_count = 0;
    // Shared as the closed blocks are: until the text is converted again (while text after a
    // long last block waits), later versions hold the same string, so copying the blocks and
    // telling whether it changed cost nothing whatever its length. Null or empty when none.
    std::shared_ptr<const std::string> open;
    // Text that came after a long last block since it was last converted, shown as it is until
    // the next conversion (only while the text still grows): converting a block of megabytes
    // again for each few bytes added would cost with the square of the answer. Not in joined().
    std::string pending;
    // Text past max_markdown_bytes while the text still grows, before `pending`, in pieces that
    // later versions share and never change: shown as it is, as the whole conversion shows it,
    // so a chunk adds to the last piece only. Not in joined().
    std::shared_ptr<const std::vector<std::string>> text_pieces;
    std::size_t text_piece_count = 0;
    // Once the text stops growing, the text past max_markdown_bytes, shown as it is (joined(),
    // as md_to_html, gives it in one <pre>), in pieces of a bounded size that end at line breaks
    // where the lines allow: the page can then lay out only the pieces in view, where one
    // element of megabytes is laid out whole whenever anything around it changes. Null when the
    // text is not that long.
    std::shared_ptr<const std::vector<std::string>> rest;

    std::string_view open_html() const { return open ? std::string_view(*open) : ""; }
    std::span<const std::string> closed_blocks() const {
        if (!closed)
            return {};
        return std::span<const std::string>(*closed).first(closed_count);
    }
    std::span<const std::string> text_blocks() const {
        if (!text_pieces)
            return {};
        return std::span<const std::string>(*text_pieces).first(text_piece_count);
    }
    // Whether joined() shows all of the text: nothing waits to be converted.
    bool complete() const { return pending.empty() && text_piece_count == 0; }
    std::string joined() const;
    friend bool operator==(const MarkdownBlocks& a, const MarkdownBlocks& b);
};

// Converts a Markdown text that grows at its end (an answer as it streams) so that each
// version costs about as much as the text added since the last, whatever came before it: the
// top-level blocks that later text can no longer change are converted once and kept, and only
// the last one is converted again. A block is closed once the parser has started the one after
// it. Whatever cannot be done that way is converted whole, as md_to_html does: a text that is
// not the last one extended starts again; a text that may define link references (which change
// links anywhere in it) or breaks a budget of markdown_budget.hpp is converted whole, and while
// it grows, text added after it waits as it does after a long last block.
class MarkdownStream {
  public:
    // The blocks of `markdown` (valid until the next call). `growing`: more text may come, so
    // text added after a long last block may wait, as `pending`, until it has grown by a part
    // of that block's size; converting again then makes the cost of all the updates of a text
    // a few times its length, however small its steps. Past max_markdown_bytes, where the
    // whole conversion shows the rest of the text as it is, that rest only waits, in
    // text_pieces and pending, so each version costs what was added. Without it nothing waits.
    const MarkdownBlocks& update(std::string_view markdown, bool growing = false);

    // An open block of at least this size makes text after it wait; it is converted again
    // once the text waiting is an eighth of it.
    static constexpr std::size_t kLongOpenBlock = 2 * 1024;
    // The size of a piece of text_pieces (less when a character would be cut).
    static constexpr std::size_t kTextPiece = 1024;
    // A piece of `rest` ends at the first line break from this size on, and is cut (at a
    // character boundary) at kLongestRestPiece when no line ends before.
    static constexpr std::size_t kRestPiece = 16 * 1024;
    static constexpr std::size_t kLongestRestPiece = 64 * 1024;

    // Bytes handed to the converter by the last update.
    std::size_t converted_bytes() const { return converted_bytes_; }

  private:
    void reset();
    const MarkdownBlocks& whole(std::string_view markdown, bool growing);
    // The HTML shown now becomes closed, and the text from `cut` on waits.
    void freeze(std::string_view markdown, std::size_t cut);
    void add_waiting(std::string_view text);
    void note_end(std::string_view markdown);

    std::shared_ptr<std::vector<std::string>> closed_ =
        std::make_shared<std::vector<std::string>>();
    std::string closed_source_;  // the text of the closed blocks
    BudgetScan closed_scan_;     // the budget measures of closed_source_
    bool closed_tables_ = true;  // whether the closed blocks were converted with tables
    bool may_define_ = false;    // the closed text may define link references
    MarkdownBlocks blocks_;
    std::size_t converted_bytes_ = 0;
    std::size_t converted_end_ = 0;  // where the text converted last ended
    std::size_t open_source_ = 0;    // the size of the open block's text then, 0 after whole()
    std::size_t whole_source_ = 0;   // the size of the text whole() converted last, else 0
    std::string pending_check_;      // the last bytes of the text converted last
    // Past max_markdown_bytes while growing: what was shown before the cut stays, the text
    // after it, up to converted_end_, waits in text_pieces_ and blocks_.pending.
    bool frozen_ = false;
    std::shared_ptr<std::vector<std::string>> text_pieces_;
};

}  // namespace telmor::util
