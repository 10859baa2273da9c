#pragma once

#include <string>
#include <vector>

#include "base/json.hpp"

namespace telmor::pages {

// The paths of the files a drop event carries: the window takes the drop from the desktop
// (the page itself never learns the paths) and delivers it with "files", an array of path
// texts. Anything else in it is ignored.
std::vector<std::string> dropped_file_paths(const Json& detail);

}  // namespace telmor::pages
