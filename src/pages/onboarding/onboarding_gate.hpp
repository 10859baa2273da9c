#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The full-window card that asks a signed-in user for a name, an e-mail address and roles, and
// stores them; the layout shows it until onboarding is completed. Needs the AppContext above.
ui::Element OnboardingGate();

}  // namespace telmor::pages
