#pragma once

#include <string>
#include <string_view>

namespace telmor::pages {

// `text` as a JavaScript string literal that evaluates to exactly that text: JSON with every
// character outside ASCII escaped (so U+2028 and U+2029 cannot end a line of the script), and
// invalid UTF-8 as U+FFFD.
std::string js_string_literal(std::string_view text);

// The page script that puts `text` on the clipboard.
std::string clipboard_write_script(std::string_view text);

}  // namespace telmor::pages
