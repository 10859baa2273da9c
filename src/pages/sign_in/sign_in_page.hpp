#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The sign-in overlay page beside the sidebar; it starts in sign-in mode and closes itself once
// the account key is stored. Needs the AppContext and an OutlivingTasks above it.
ui::Element SignInPage();

}  // namespace telmor::pages
