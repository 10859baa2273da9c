#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The page of the route "/terminal".
ui::Element TerminalPage();

}  // namespace telmor::pages
