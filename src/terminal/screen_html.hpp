#pragma once

#include <string>

#include "terminal/screen.hpp"

namespace telmor::terminal {

// The rendered grid: always this many lines of this many positions, whatever the screen's size.
inline constexpr int html_rows = 50;
inline constexpr int html_cols = 160;

// The screen as HTML for a `pre` element: one line per row, each ending in "\n"; runs of cells
// with the same colours and weight share one style span, default cells carry no markup, the
// cursor is a span of its own, and every character from the shell is escaped.
std::string render_screen(const ScreenSnapshot& screen);

}  // namespace telmor::terminal
