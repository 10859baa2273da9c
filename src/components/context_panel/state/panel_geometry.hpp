#pragma once

#include <optional>
#include <string>
#include <vector>

#include "components/context_panel/state/context_panel_state.hpp"

// The panel's pure rules: closing a tab, the width a drag gives, how the width is written.
namespace telmor::components {

inline constexpr double min_panel_width = 240.0;
inline constexpr double max_panel_width = 800.0;

// The tabs and the active tab after closing `id`: the others keep their order; a closed active
// tab hands over to the last tab; no tab left means none active (the caller closes the panel).
struct AfterClose {
    std::vector<ContextTab> tabs;
    std::optional<std::string> active_tab;
};
AfterClose close_tab(std::vector<ContextTab> tabs, std::optional<std::string> active_tab,
                     const std::string& id);

// The width while dragging: moving left widens; kept within 240 to 800.
double dragged_width(double start_width, double start_x, double pointer_x);

// The shortest decimal that reads back as `width`, without exponent, no fraction when whole.
std::string width_text(double width);

}  // namespace telmor::components
