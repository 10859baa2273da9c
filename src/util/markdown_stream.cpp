#include "util/markdown_stream.hpp"

#include <cmark-gfm.h>

#include <algorithm>

#include "base/utf8.hpp"
#include "util/cmark_document.hpp"
#include "util/markdown.hpp"

namespace telmor::util {

namespace {

// Where each line of `text` starts, as the parser counts lines: a line ends at "\n", "\r\n"
// or a lone "\r". Entry k is the start of line k + 1.
std::vector<std::size_t> line_starts(std::string_view text) {
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            starts.push_back(i + 1);
    }
    return starts;
}

// Code and HTML blocks hold their text as it is: no link reference is defined in them.
bool holds_literal_text(cmark_node* node) {
    const auto type = cmark_node_get_type(node);
    return (type == CMARK_NODE_CODE_BLOCK || type == CMARK_NODE_HTML_BLOCK) &&
           cmark_node_get_end_line(node) >= cmark_node_get_start_line(node) &&
           cmark_node_get_start_line(node) > 0;
}

// The bytes before the end of the text converted last that a later text must repeat for the
// text after them to wait.
constexpr std::size_t kChecked = 64;

// The parser drops a byte order mark at the start of its input, where the whole text has none.
bool starts_with_bom(std::string_view text) {
    return text.starts_with("\xEF\xBB\xBF");
}

// `text` in pieces of at least kRestPiece bytes ending at a line break, or of
// kLongestRestPiece when no line ends before.
std::shared_ptr<const std::vector<std::string>> rest_pieces(std::string_view text) {
    auto pieces = std::make_shared<std::vector<std::string>>();
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t most = std::min(text.size(), at + MarkdownStream::kLongestRestPiece);
        std::size_t end =
            text.find('\n', std::min(text.size(), at + MarkdownStream::kRestPiece) - 1);
        if (end < most) {
            end += 1;
        } else {
            end = utf8_boundary_at_or_below(text, most);
            if (end <= at)
                end = most;
        }
        pieces->emplace_back(text.substr(at, end - at));
        at = end;
    }
    return pieces;
}

}  // namespace

std::string MarkdownBlocks::joined() const {
    std::string out;
    for (const auto& block : closed_blocks())
        out += block;
    out += open_html();
    if (rest) {
        std::string text;
        for (const auto& piece : *rest)
            text += piece;
        append_markdown_as_text(text, out);
    }
    return out;
}

bool operator==(const MarkdownBlocks& a, const MarkdownBlocks& b) {
    if (a.pending != b.pending)
        return false;
    if (a.rest != b.rest && (!a.rest || !b.rest || *a.rest != *b.rest))
        return false;
    if ((a.text_pieces != b.text_pieces || a.text_piece_count != b.text_piece_count) &&
        !std::ranges::equal(a.text_blocks(), b.text_blocks()))
        return false;
    if (a.closed == b.closed && a.closed_count == b.closed_count)
        return a.open == b.open || a.open_html() == b.open_html();
    return a.joined() == b.joined();
}

void MarkdownStream::reset() {
    closed_ = std::make_shared<std::vector<std::string>>();
    closed_source_.clear();
    closed_scan_ = BudgetScan();
    closed_tables_ = true;
    may_define_ = false;
}

const MarkdownBlocks& MarkdownStream::whole(std::string_view markdown, bool growing) {
    const std::size_t cut = markdown_cut(markdown, max_markdown_bytes);
    converted_bytes_ += growing ? cut : markdown.size();
    blocks_ = MarkdownBlocks{};
    blocks_.open = std::make_shared<const std::string>(md_to_html(markdown.substr(0, cut)));
    open_source_ = 0;
    whole_source_ = 0;
    if (growing && cut < markdown.size()) {
        freeze(markdown, cut);
    } else {
        if (cut < markdown.size())
            blocks_.rest = rest_pieces(markdown.substr(cut));
        // A growing text converted whole waits as a long open block does.
        whole_source_ = markdown.size();
        note_end(markdown);
    }
    return blocks_;
}

void MarkdownStream::note_end(std::string_view markdown) {
    converted_end_ = markdown.size();
    const std::size_t kept = std::min(kChecked, converted_end_);
    pending_check_.assign(markdown.substr(converted_end_ - kept));
}

// The blocks shown go into a vector of their own: closed_ stays what its text converts to, for
// when the text stops growing.
void MarkdownStream::freeze(std::string_view markdown, std::size_t cut) {
    const auto shown = blocks_.closed_blocks();
    auto frozen = std::make_shared<std::vector<std::string>>(shown.begin(), shown.end());
    if (!blocks_.open_html().empty())
        frozen->emplace_back(blocks_.open_html());
    blocks_.open = nullptr;
    blocks_.closed = std::move(frozen);
    blocks_.closed_count = blocks_.closed->size();
    blocks_.pending.clear();
    text_pieces_ = std::make_shared<std::vector<std::string>>();
    blocks_.text_pieces = text_pieces_;
    blocks_.text_piece_count = 0;
    open_source_ = 0;
    frozen_ = true;
    add_waiting(markdown.substr(cut));
    note_end(markdown);
}

void MarkdownStream::add_waiting(std::string_view text) {
    std::string& pending = blocks_.pending;
    pending += text;
    std::size_t from = 0;
    while (pending.size() - from >= kTextPiece) {
        const std::string_view rest = std::string_view(pending).substr(from);
        std::size_t end = utf8_boundary_at_or_below(rest, kTextPiece);
        if (end == 0)
            end = kTextPiece;
        text_pieces_->emplace_back(rest.substr(0, end));
        from += end;
    }
    pending.erase(0, from);
    blocks_.text_piece_count = text_pieces_->size();
}

const MarkdownBlocks& MarkdownStream::update(std::string_view markdown, bool growing) {
    converted_bytes_ = 0;
    // The text converted last, extended (its last bytes are where they were: an answer only
    // grows, and checking the whole of it would itself cost with the square of the answer).
    const std::size_t checked = std::min(kChecked, converted_end_);
    if (growing && frozen_ && markdown.size() >= converted_end_ &&
        pending_check_ == markdown.substr(converted_end_ - checked, checked)) {
        add_waiting(markdown.substr(converted_end_));
        note_end(markdown);
        return blocks_;
    }
    frozen_ = false;
    const std::size_t redone = std::max(open_source_, whole_source_);
    if (growing && redone >= kLongOpenBlock && markdown.size() >= converted_end_ &&
        markdown.size() <= max_markdown_bytes && markdown.size() - converted_end_ < redone / 8 &&
        pending_check_ == markdown.substr(converted_end_ - checked, checked)) {
        blocks_.pending.assign(markdown.substr(converted_end_));
        return blocks_;
    }
    // A text that grows only appends: while it does, the closed text's last bytes stand for the
    // whole of it. A text that has stopped growing is checked whole.
    const std::size_t tail_checked = std::min(kChecked, closed_source_.size());
    const bool extends =
        growing
            ? markdown.size() >= closed_source_.size() &&
                  markdown.substr(closed_source_.size() - tail_checked, tail_checked) ==
                      std::string_view(closed_source_).substr(closed_source_.size() - tail_checked)
            : markdown.starts_with(closed_source_);
    if (!extends)
        reset();
    const std::size_t cut = markdown_cut(markdown, max_markdown_bytes);
    const std::string_view converted = markdown.substr(0, cut);
    // The cut only moves back to a line break at or after the end of the closed text.
    if (converted.size() < closed_source_.size())
        reset();
    if (may_define_)
        return whole(markdown, growing);

    std::string_view tail = converted.substr(closed_source_.size());
    BudgetScan scan = closed_scan_;
    scan.feed(tail);
    if (!scan.references_ok())
        return whole(markdown, growing);
    if (scan.tables_ok() != closed_tables_ && !closed_source_.empty()) {
        reset();
        tail = converted;
    }
    closed_tables_ = scan.tables_ok();

    const CmarkDocument doc(tail, closed_tables_);
    converted_bytes_ += tail.size();
    const auto starts = line_starts(tail);
    auto line_offset = [&](int line) {
        const auto index = static_cast<std::size_t>(line > 0 ? line - 1 : 0);
        return index < starts.size() ? starts[index] : tail.size();
    };

    // Text outside code and HTML blocks that holds "]:" may define a reference.
    std::size_t suspect_from = 0;  // the first byte not yet cleared
    std::size_t closing = 0;       // bytes of the tail that become closed
    bool tail_may_define = false;
    auto check = [&](std::size_t end, bool& flag) {
        if (end > suspect_from &&
            tail.substr(suspect_from, end - suspect_from).find("]:") != std::string_view::npos)
            flag = true;
    };
    std::vector<cmark_node*> nodes;
    for (cmark_node* n = cmark_node_first_child(doc.root()); n != nullptr; n = cmark_node_next(n))
        nodes.push_back(n);
    // Blocks close in groups: a table cut from the end of a paragraph starts on the paragraph's
    // first line, so the two close together.
    std::vector<std::string> newly_closed;
    std::string group;
    std::size_t first_open = 0;  // the first node not closed
    for (std::size_t i = 0; i + 1 < nodes.size(); ++i) {
        // The next block's first line must be whole: until its line break comes, more text can
        // make it something else (a table row instead of a paragraph, say), which the block
        // before may take in.
        const int next_line = cmark_node_get_start_line(nodes[i + 1]);
        if (next_line <= 0 || static_cast<std::size_t>(next_line) >= starts.size())
            break;
        const std::size_t next_start = line_offset(next_line);
        if (starts_with_bom(tail.substr(next_start)))
            break;
        if (holds_literal_text(nodes[i])) {
            check(line_offset(cmark_node_get_start_line(nodes[i])), may_define_);
            suspect_from = line_offset(cmark_node_get_end_line(nodes[i]) + 1);
        }
        group += doc.render(nodes[i]);
        // A table cut from the end of a paragraph starts on the paragraph's first line, or the
        // paragraph, made anew, has no lines of its own: the two close together.
        const int line = cmark_node_get_start_line(nodes[i]);
        if (line <= 0 || next_start <= std::max(closing, line_offset(line)))
            continue;
        check(next_start, may_define_);
        suspect_from = std::max(suspect_from, next_start);
        newly_closed.push_back(std::move(group));
        group.clear();
        closing = next_start;
        first_open = i + 1;
    }
    if (may_define_)
        return whole(markdown, growing);
    for (std::size_t i = first_open; i < nodes.size(); ++i) {
        if (holds_literal_text(nodes[i])) {
            check(line_offset(cmark_node_get_start_line(nodes[i])), tail_may_define);
            suspect_from =
                std::max(suspect_from, line_offset(cmark_node_get_end_line(nodes[i]) + 1));
        }
    }
    check(tail.size(), tail_may_define);
    if (tail_may_define) {
        // Kept as closed, they are converted whole until that last block proves harmless.
        closed_->insert(closed_->end(), std::make_move_iterator(newly_closed.begin()),
                        std::make_move_iterator(newly_closed.end()));
        closed_source_.append(tail.substr(0, closing));
        closed_scan_.feed(tail.substr(0, closing));
        const std::size_t spent = converted_bytes_;
        whole(markdown, growing);
        converted_bytes_ += spent;
        return blocks_;
    }

    closed_->insert(closed_->end(), std::make_move_iterator(newly_closed.begin()),
                    std::make_move_iterator(newly_closed.end()));
    closed_source_.append(tail.substr(0, closing));
    closed_scan_.feed(tail.substr(0, closing));
    blocks_.closed = closed_;
    blocks_.closed_count = closed_->size();
    blocks_.open = nullptr;
    blocks_.pending.clear();
    blocks_.text_pieces = nullptr;
    blocks_.text_piece_count = 0;
    blocks_.rest = nullptr;
    whole_source_ = 0;
    if (cut == markdown.size()) {
        note_end(markdown);
        open_source_ = tail.size() - closing;
    } else {
        open_source_ = 0;
    }
    // Everything after the first closing boundary the loop stopped at (a byte order mark)
    // is rendered as the open part.
    std::string open;
    for (std::size_t i = first_open; i < nodes.size(); ++i)
        open += doc.render(nodes[i]);
    if (!open.empty())
        blocks_.open = std::make_shared<const std::string>(std::move(open));
    if (cut < markdown.size()) {
        if (growing)
            freeze(markdown, cut);
        else
            blocks_.rest = rest_pieces(markdown.substr(cut));
    }
    return blocks_;
}

}  // namespace telmor::util
