/*
 * Pure helpers for closing a tab, resizing by drag and writing the width. They take and return
 * values, and the caller applies the results to its signals.
 */
#include "components/context_panel/state/panel_geometry.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace telmor::components {

AfterClose close_tab(std::vector<ContextTab> tabs, std::optional<std::string> active_tab,
                     const std::string& id) {
    std::erase_if(tabs, [&](const ContextTab& t) { return t.id == id; });
    if (tabs.empty())
        return {std::move(tabs), std::nullopt};
    // Closing the active tab activates the last remaining one: closing "b" of [a, b, c] activates
    // "c". Closing an inactive tab leaves the active one as it was.
    if (active_tab == id)
        active_tab = tabs.back().id;
    return {std::move(tabs), std::move(active_tab)};
}

double dragged_width(double start_width, double start_x, double pointer_x) {
    // start_x - pointer_x is the distance moved left. From width 540 at x 1000, x 900 gives 640,
    // and x 100 gives 1440, clamped to 800.
    return std::clamp(start_width + start_x - pointer_x, min_panel_width, max_panel_width);
}

std::string width_text(double width) {
    // NaN and infinities have no fixed form, so they are written as "0".
    if (!std::isfinite(width))
        return "0";
    char buffer[64];
    // Shortest round-trip form, fixed notation: 540 for 540.0, 612.5 stays 612.5.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, width, std::chars_format::fixed);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

}  // namespace telmor::components
