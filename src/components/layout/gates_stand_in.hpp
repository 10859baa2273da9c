#pragma once

// The sign-in and onboarding gates as the layout needs them until their forms arrive with the
// account pages, which will take these names over: each fills the window with its card and
// moves the window when dragged; the layout moves on when the account key and the onboarding
// flag are stored.

#include "ui/element.hpp"

namespace telmor::components {

ui::Element AuthGate();
ui::Element OnboardingGate();

}  // namespace telmor::components
