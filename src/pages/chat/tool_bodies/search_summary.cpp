/*
 * Renders a search call as a header with the place searched, the query and an optional result
 * count. Up to 10 hits follow, each showing its path, line number and the first 80 bytes of the
 * matched content. A result without a data.results array leaves only the header and asks the card
 * to show the raw input and result.
 */
#include "pages/chat/tool_bodies/call_values.hpp"
#include "pages/chat/tool_bodies/summaries.hpp"
#include "pages/chat/tool_bodies/summary_text.hpp"

namespace telmor::pages::tool_bodies {
namespace {

constexpr std::size_t shown_hits = 10;
constexpr std::size_t hit_content_bytes = 80;

void append_hit(std::string& html, const Json& hit) {
    html += "<div class='tool-search-hit'><span class='tool-search-path'>";
    append_escaped(html, text_member(hit, "path").value_or("?"));
    // A hit without line_num shows its path alone, with no colon.
    if (const auto line = count_member(hit, "line_num")) {
        html += ':';
        append_number(html, *line);
    }
    html += "</span> <span class='tool-search-content'>";
    append_escaped(html, cut_at(text_member(hit, "content").value_or(""), hit_content_bytes));
    html += "</span></div>";
}

}  // namespace

RichToolBody search_summary(const Json& input, const Json& result) {
    RichToolBody body;
    std::string& html = body.html;
    html += "<div class='tool-rich-header'>Search ";
    // A missing "where" reads as "code", giving "Search code for ...".
    append_escaped(html, text_member(input, "where").value_or("code"));
    html += " for <code>";
    append_escaped(html, text_member(input, "query").value_or("?"));
    html += "</code>";
    // The count comes from data.count, not from the hits array, so it can differ from the number
    // of hits shown.
    if (const auto count = as_count(find_path(result, {"data", "count"}))) {
        html += " — ";
        append_number(html, *count);
        html += " result";
        html += plural(*count, "s");
    }
    html += "</div>";

    const Json* hits = find_path(result, {"data", "results"});
    if (hits == nullptr || !hits->is_array()) {
        body.show_result = true;
        body.show_input = true;
        return body;
    }
    html += "<div class='tool-search-results'>";
    for (std::size_t i = 0; i < hits->size() && i < shown_hits; ++i) {
        append_hit(html, (*hits)[i]);
    }
    if (hits->size() > shown_hits) {
        html += "<div class='tool-diff-more'>+";
        append_number(html, hits->size() - shown_hits);
        html += " more</div>";
    }
    html += "</div>";
    return body;
}

}  // namespace telmor::pages::tool_bodies
