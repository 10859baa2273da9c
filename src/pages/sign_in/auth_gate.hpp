#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The full-window card that signs in or registers while no account key is stored; it starts in
// create-account mode. Needs the AppContext and an OutlivingTasks above it.
ui::Element AuthGate();

}  // namespace telmor::pages
