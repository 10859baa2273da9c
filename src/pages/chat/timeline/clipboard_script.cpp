/*
 * Builds the script that writes text to the clipboard, embedding the text as an escaped JSON
 * string literal.
 */
#include "pages/chat/timeline/clipboard_script.hpp"

#include "base/json.hpp"

namespace telmor::pages {

std::string js_string_literal(std::string_view text) {
    return Json(std::string(text))
        .dump(-1, ' ', /*ensure_ascii=*/true, Json::error_handler_t::replace);
}

std::string clipboard_write_script(std::string_view text) {
    // The script returns the promise from writeText.
    return "return navigator.clipboard.writeText(" + js_string_literal(text) + ");";
}

}  // namespace telmor::pages
