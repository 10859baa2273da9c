/*
 * Rebuilds the text of a copy made in a row list whose page holds only some rows. The page's event
 * detail becomes a RowSelection through from_json, which checks the row indices with row_index and
 * the optional texts with text_field. selected_rows_text then joins the page's partial end rows
 * with whole rows from the caller, clamping to the current row count. clipboard_write_script wraps
 * the result in a page script.
 */
#include "util/row_copy.hpp"

#include <algorithm>

namespace telmor::util {

namespace {

// The sign is checked before get<std::size_t>, so -1 gives none instead of a wrapped huge index. A
// non-integer such as 1.5 fails is_number_integer.
std::optional<std::size_t> row_index(const Json& detail, const char* name) {
    const auto at = detail.find(name);
    if (at == detail.end() || !at->is_number_integer() || at->get<long long>() < 0)
        return std::nullopt;
    return at->get<std::size_t>();
}

std::optional<std::string> text_field(const Json& detail, const char* name) {
    const auto at = detail.find(name);
    if (at == detail.end() || !at->is_string())
        return std::nullopt;
    return at->get<std::string>();
}

}  // namespace

std::optional<RowSelection> RowSelection::from_json(const Json& detail) {
    if (!detail.is_object())
        return std::nullopt;
    const auto first = row_index(detail, "first");
    const auto last = row_index(detail, "last");
    // first == last is accepted and names a single row.
    if (!first || !last || *last < *first)
        return std::nullopt;
    return RowSelection{*first,
                        *last,
                        text_field(detail, "first_tail"),
                        text_field(detail, "last_head"),
                        text_field(detail, "before").value_or(""),
                        text_field(detail, "after").value_or("")};
}

std::string selected_rows_text(const RowSelection& selection, std::size_t count,
                               const std::function<std::string(std::size_t)>& row_text,
                               std::string_view separator) {
    std::string text = selection.before;
    // The count == 0 guard is needed because count - 1 would wrap. For example, first 3, last 10,
    // count 6 gives rows 3..5. A first at or past count runs no rows, leaving before + after.
    const std::size_t last = count == 0 ? 0 : std::min(selection.last, count - 1);
    for (std::size_t i = selection.first; count > 0 && i <= last; ++i) {
        if (i > selection.first)
            text += separator;
        // A row both starts and ends the selection only when the page sent one partial end
        // (the other end lies outside the list).
        if (i == selection.first && selection.first_tail)
            text += *selection.first_tail;
        else if (i == selection.last && selection.last_head)
            text += *selection.last_head;
        else
            text += row_text(i);
    }
    text += selection.after;
    return text;
}

std::string clipboard_write_script(std::string_view text) {
    const auto literal = Json(std::string(text))
                             .dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
    // A copy that fails leaves the clipboard as it was.
    return "navigator.clipboard.writeText(" + literal + ").then(() => {}, () => {});";
}

}  // namespace telmor::util
