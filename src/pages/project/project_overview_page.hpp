#pragma once

#include "ui/element.hpp"

namespace telmor::pages {

// The active project's overview (details, repositories) with a settings view that adds a
// repository and deletes the project. Needs the AppContext, the ChatStore and the router above.
ui::Element ProjectOverviewPage();

}  // namespace telmor::pages
