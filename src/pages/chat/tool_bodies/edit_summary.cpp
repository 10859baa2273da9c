/*
 * Renders an edit_file call as a header naming the shortened path and the optional intent, then a
 * two-sided diff of the old and new text. Each side goes through append_side, which shows at most
 * 20 lines taken from the first 800 bytes and notes how many more lines the full text has. Both
 * show flags stay false, so the card shows only this block.
 */
#include "pages/chat/tool_bodies/call_values.hpp"
#include "pages/chat/tool_bodies/summaries.hpp"
#include "pages/chat/tool_bodies/summary_text.hpp"

namespace telmor::pages::tool_bodies {
namespace {

constexpr std::size_t side_bytes = 800;
constexpr std::size_t side_lines = 20;

// One side of the diff: its first lines from a bounded prefix, and how many lines the whole
// text has beyond those.
void append_side(std::string& html, std::string_view text, std::string_view line_class,
                 std::string_view marker) {
    std::string escaped;
    // Escaping happens after the text is cut to 800 bytes and before it is split, so very long
    // sides stay bounded.
    append_escaped(escaped, cut_at(text, side_bytes));
    const auto lines = split_lines(escaped);
    for (std::size_t i = 0; i < lines.size() && i < side_lines; ++i) {
        html += "<div class='";
        html += line_class;
        html += "'>";
        html += marker;
        html += lines[i];
        html += "</div>";
    }
    // Lines are counted in the full, unescaped text: a side with 25 lines gets "... +5 more
    // lines".
    const std::size_t total_lines = split_lines(text).size();
    if (total_lines > side_lines) {
        html += "<div class='tool-diff-more'>... +";
        append_number(html, total_lines - side_lines);
        html += " more lines</div>";
    }
}

}  // namespace

RichToolBody edit_summary(const Json& input) {
    RichToolBody body;
    std::string& html = body.html;
    html += "<div class='tool-rich-header'>Edit <code>";
    append_escaped(html, short_path(text_member(input, "path").value_or("?")));
    html += "</code>";
    const std::string_view intent = text_member(input, "intent").value_or("");
    if (!intent.empty()) {
        html += " — ";
        append_escaped(html, intent);
    }
    html += "</div>";

    const std::string_view old_text = text_member(input, "old").value_or("");
    const std::string_view new_text = text_member(input, "new").value_or("");
    // When both sides are empty, no diff box is emitted at all.
    if (!old_text.empty() || !new_text.empty()) {
        html += "<div class='tool-diff'>";
        if (!old_text.empty()) {
            append_side(html, old_text, "tool-diff-del", "- ");
        }
        if (!new_text.empty()) {
            append_side(html, new_text, "tool-diff-add", "+ ");
        }
        html += "</div>";
    }
    return body;
}

}  // namespace telmor::pages::tool_bodies
