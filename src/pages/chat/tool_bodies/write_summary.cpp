/*
 * Builds the rich body shown for a write call: a header with the shortened path, the optional
 * intent and the content's line count, then a highlighted preview of at most the first 800 bytes
 * of the content, with a truncation note when more was written.
 */
#include "pages/chat/highlight/highlight_code.hpp"
#include "pages/chat/tool_bodies/call_values.hpp"
#include "pages/chat/tool_bodies/summaries.hpp"
#include "pages/chat/tool_bodies/summary_text.hpp"

namespace telmor::pages::tool_bodies {
namespace {

constexpr std::size_t preview_bytes = 800;

}  // namespace

RichToolBody write_summary(const Json& input) {
    RichToolBody body;
    std::string& html = body.html;
    const std::string_view path = text_member(input, "path").value_or("?");
    const std::string_view content = text_member(input, "content").value_or("");
    const std::string_view intent = text_member(input, "intent").value_or("");
    html += "<div class='tool-rich-header'>Write <code>";
    append_escaped(html, short_path(path));
    html += "</code>";
    if (!intent.empty()) {
        html += " — ";
        append_escaped(html, intent);
    }
    html += " (";
    // Counts by split_lines, so "a\nb\n" gives 2 lines and empty content gives 0.
    append_number(html, split_lines(content).size());
    html += " lines)</div>";
    if (!content.empty()) {
        html += "<pre class='tool-code-preview write-preview'>";
        html += highlight_code(cut_at(content, preview_bytes), extension_of(path));
        html += "</pre>";
        // Compared with the full size, not the cut: 1000 bytes show at most 800 and then the note.
        if (content.size() > preview_bytes) {
            html += "<div class='tool-diff-more'>... truncated</div>";
        }
    }
    return body;
}

}  // namespace telmor::pages::tool_bodies
