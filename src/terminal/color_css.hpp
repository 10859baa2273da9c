#pragma once

#include <array>
#include <optional>
#include <string>

#include "terminal/screen.hpp"

namespace telmor::terminal {

// "#rrggbb" in lower-case hexadecimal, or nothing for the default colour (the page's
// stylesheet decides it then).
std::optional<std::string> color_to_css(Color color);

// The same without allocating: writes the seven characters into `out`; false for the default.
bool color_to_css(Color color, std::array<char, 7>& out);

}  // namespace telmor::terminal
