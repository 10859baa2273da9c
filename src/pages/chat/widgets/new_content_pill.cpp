/*
 * Renders a clickable pill only while the scroll controller reports new content below; clicking
 * scrolls the timeline to the bottom.
 */
#include "pages/chat/widgets/new_content_pill.hpp"

#include "ui/ui.hpp"

namespace telmor::pages {

ui::Element NewContentPill(const NewContentPillProps& p) {
    if (!p.scroll.new_content_below.read())
        return ui::nothing();
    return ui::div()
        .cls("new-content-pill")
        .text("\u2193 New messages below")
        .on("click", [scroll = p.scroll] { scroll_to_bottom(scroll); });
}

}  // namespace telmor::pages
