#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

// A copy from a list that keeps only the rows near the view in the page (a long file, a diff, a
// conversation): the page names the selected rows of the whole list, and the text of those it
// no longer holds comes from the rows the program keeps.
namespace telmor::util {

// What the page's 'copy' event on such a list names. Rows `first` to `last` (both included) of
// the list are selected; `first_tail` is the page's text of the first row from the selection's
// start, `last_head` that of the last row up to the selection's end (none: the whole row).
// `before` and `after` are the page's text of the selection outside the list.
struct RowSelection {
    std::size_t first = 0;
    std::size_t last = 0;
    std::optional<std::string> first_tail;
    std::optional<std::string> last_head;
    std::string before;
    std::string after;

    // None when the detail names no rows (first or last missing, not a whole number, or last
    // before first).
    static std::optional<RowSelection> from_json(const Json& detail);
};

// The selected text: the partial first and last rows as the page gave them, every row between
// them whole from `row_text`, joined by `separator`. Rows past `count` are left out (the list
// changed since the page noted them); none left gives the text outside the list alone.
std::string selected_rows_text(const RowSelection& selection, std::size_t count,
                               const std::function<std::string(std::size_t)>& row_text,
                               std::string_view separator);

// The page script that puts `text` on the clipboard (the text travels as a JSON string
// literal, so no character of it can end the script).
std::string clipboard_write_script(std::string_view text);

}  // namespace telmor::util
