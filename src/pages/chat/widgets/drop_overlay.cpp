/*
 * A styled layer holding a single line that tells the user to drop files to attach.
 */
#include "pages/chat/widgets/drop_overlay.hpp"

#include "ui/ui.hpp"

namespace telmor::pages {

ui::Element DropOverlay() {
    return ui::div()
        .cls("drop-overlay")
        .child(ui::div().cls("drop-overlay-text").text("Drop files to attach"));
}

}  // namespace telmor::pages
