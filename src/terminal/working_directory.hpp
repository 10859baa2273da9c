#pragma once

#include <string>

namespace telmor::terminal {

// The process's current directory; "/" when it cannot be determined.
std::string current_directory_or_root();

}  // namespace telmor::terminal
