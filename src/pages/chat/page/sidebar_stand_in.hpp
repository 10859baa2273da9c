#pragma once

#include "ui/element.hpp"

// Stand-in for the workspace sidebar, which has an issue of its own and replaces this file when
// it lands. It lists the sessions and puts the clicked one into the focused pane, and turns the
// focused pane into a shell, so that the page can be used meanwhile.
namespace telmor::pages {

ui::Element Sidebar();

}  // namespace telmor::pages
