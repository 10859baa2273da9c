#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The settings overlay page: the remote agent's URL and key (save, or save and connect, or back
// to the local agent when the URL is empty) and the reset of onboarding. Needs the AppContext.
ui::Element SettingsPage();

}  // namespace telmor::pages
