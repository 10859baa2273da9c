#pragma once

#include "ui/element.hpp"

// Stand-ins for the four pages shown instead of the panes (project overview, settings, sign-in,
// add node), which have issues of their own and replace this file when they land. Each offers
// a way back to the panes.
namespace telmor::pages {

ui::Element ProjectOverviewPage();
ui::Element SettingsPage();
ui::Element SignInPage();
ui::Element AddNodePage();

}  // namespace telmor::pages
