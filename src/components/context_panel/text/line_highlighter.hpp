#pragma once

#include <string>
#include <string_view>

// One line of source text to HTML: comments, strings, numbers and keywords in spans of the
// classes hl-comment, hl-str, hl-num and hl-kw, everything else escaped. No state crosses lines.
namespace telmor::components {

// & < > to entities, nothing else (quotes pass): the highlighter's output only ever becomes
// element content, never an attribute value. The ampersand goes first, so an entity in the text
// is escaped again.
std::string html_escape(std::string_view text);

// Whether `word` is a keyword of the language named by the file extension `extension`.
bool is_keyword(std::string_view word, std::string_view extension);

// The HTML of `line` (without its line break) for a file with `extension` (without the dot).
// An empty line gives one no-break space so the row keeps its height.
std::string highlight_line(std::string_view line, std::string_view extension);

}  // namespace telmor::components
