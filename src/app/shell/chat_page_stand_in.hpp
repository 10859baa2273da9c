#pragma once

// The chat page's place in the routes until the chat views arrive, which will take it over.

#include "ui/element.hpp"

namespace telmor::app {

ui::Element ChatPage();

}  // namespace telmor::app
