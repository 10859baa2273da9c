#pragma once

#include <chrono>
#include <string>

#include "pages/chat/landing/landing_state.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

// "tab-content active slide-up" after a move to a later tab, else "... slide-down".
std::string slide_class(unsigned current_tab, unsigned previous_tab);

// The Overview tab: greeting, project, the three counters and the recent activity.
ui::Element overview_block(const LandingState& state, const std::string& project_name,
                           std::chrono::system_clock::time_point now);

}  // namespace telmor::pages
