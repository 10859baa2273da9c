#pragma once

#include <functional>

#include "pages/chat/landing/landing_state.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

// The composer under the content: error line, agent picker, text area and send button.
// `submit` starts a session from the text (it checks the text and the creating flag itself).
ui::Element landing_composer(const LandingState& state, const std::function<void()>& submit);

}  // namespace telmor::pages
