#pragma once

#include "pages/chat/timeline/scroll_controller.hpp"
#include "ui/element.hpp"

namespace telmor::pages {

struct NewContentPillProps {
    ScrollController scroll;
    friend bool operator==(const NewContentPillProps&, const NewContentPillProps&) = default;
};

// Shown while new content arrived below a timeline scrolled up; a click goes to the end.
ui::Element NewContentPill(const NewContentPillProps& props);

}  // namespace telmor::pages
