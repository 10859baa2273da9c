#pragma once

#include <string>
#include <string_view>

namespace telmor::util {

// Appends `text` to `out` with the four HTML metacharacters & < > " turned into entities.
// The apostrophe is kept: the program only puts escaped text into double-quoted attributes.
void html_escape_into(std::string_view text, std::string& out);

}  // namespace telmor::util
