#pragma once

#include <string>
#include <string_view>

namespace telmor {

// Appends `text` to `out` with the four HTML metacharacters & < > " turned into entities: safe
// in element text and in a double-quoted attribute. The apostrophe is kept: the program only
// puts escaped text into double-quoted attributes.
void html_escape_into(std::string_view text, std::string& out);

// For element text only: & < > turned into entities, the double quote kept, as a browser writes
// the text of an element.
void html_escape_text_into(std::string_view text, std::string& out);

}  // namespace telmor
