#pragma once

#include <string>
#include <string_view>

namespace telmor::pages {

// File contents shown in tool cards, as HTML with comment, string and keyword spans ("hl-cmt",
// "hl-str", "hl-kw"). A line-by-line marker, not a parser: comments only where a line starts,
// strings only in double quotes within a line, keywords by plain substring. The text is escaped
// first; the keyword set is chosen by `extension` ("py", "js"/"ts"/"jsx"/"tsx", "rs", exact
// case). The caller puts the result inside a `pre`.
std::string highlight_code(std::string_view source, std::string_view extension);

}  // namespace telmor::pages
