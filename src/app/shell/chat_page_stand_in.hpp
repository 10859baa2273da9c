#pragma once

// The chat page's place in the routes until the chat views arrive, which will take it over. It
// already shows the overlay pages chosen by the AppContext in place of the pane tree.

#include "ui/element.hpp"

namespace telmor::app {

ui::Element ChatPage();

}  // namespace telmor::app
