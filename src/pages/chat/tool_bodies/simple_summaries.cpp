/*
 * Builds the two header-only summaries, for directory listings and for generic actions.
 */
#include "pages/chat/tool_bodies/call_values.hpp"
#include "pages/chat/tool_bodies/summaries.hpp"
#include "pages/chat/tool_bodies/summary_text.hpp"

// The two one-line summaries: a directory listing and a generic action.
namespace telmor::pages::tool_bodies {
namespace {

constexpr std::size_t action_message_bytes = 100;

}  // namespace

RichToolBody list_summary(const Json& input) {
    RichToolBody body;
    body.html += "<div class='tool-rich-header'>List <code>";
    append_escaped(body.html, short_path(text_member(input, "path").value_or("?")));
    body.html += "</code></div>";
    // The header names only the path, so the raw listing stays visible below it.
    body.show_result = true;
    return body;
}

RichToolBody action_summary(const Json& input, const Json& result) {
    RichToolBody body;
    std::string& html = body.html;
    html += "<div class='tool-rich-header'><code>";
    append_escaped(html, text_member(input, "action").value_or("?"));
    html += "</code>";
    // A top-level message wins over data.message, and either is cut to 100 bytes. Example: action
    // "restart" with message "done" reads "restart — done".
    auto message = text_member(result, "message");
    if (!message) {
        message = as_text(find_path(result, {"data", "message"}));
    }
    if (message) {
        html += " — ";
        append_escaped(html, cut_at(*message, action_message_bytes));
    }
    html += "</div>";
    // The raw input stays visible because the header shows only the action name and message.
    body.show_input = true;
    return body;
}

}  // namespace telmor::pages::tool_bodies
