#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The main layout around the routed pages: owns the window's shared state, and shows the
// "Starting..." card, the sign-in gate, the onboarding gate or the shell.
ui::Element Layout();

}  // namespace telmor::components
