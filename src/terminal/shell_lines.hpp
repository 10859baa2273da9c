#pragma once

#include <string>
#include <string_view>

namespace telmor::terminal {

// Shown in place of the screen when the shell could not start; the error text is escaped.
std::string error_line(std::string_view error);

// Shown in a shell pane until its shell's first output.
std::string starting_line();

}  // namespace telmor::terminal
