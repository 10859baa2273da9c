#pragma once

#include <string>
#include <string_view>

#include "ui/element.hpp"

namespace telmor::components {

// A name from the agent (a file, folder, branch, session, node, project, repository or record)
// as the page shows it: util::display_name's text, each written-out character (`\u202E`) in a
// muted span of class "name-escape", so it reads as a character the name holds and not as part
// of the name's letters. Put it where the name's text goes: `.child(name_text(name))`.
ui::Element name_text(std::string_view name);

// The same name for a tooltip (a title attribute, which holds text only): the name with its
// hidden and reordering characters written out.
std::string name_title(std::string_view name);

}  // namespace telmor::components
