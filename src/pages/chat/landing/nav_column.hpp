#pragma once

#include "pages/chat/landing/landing_state.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

// The left column: the Overview and list tab buttons with their counts, and the Documents and
// Features trees.
ui::Element nav_column(const LandingState& state);

}  // namespace telmor::pages
