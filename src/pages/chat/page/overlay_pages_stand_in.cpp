/*
 * Provides the four overlay pages as one titled block with a "Back to chats" button. Each page
 * passes only its CSS class and title to overlay_stand_in.
 */
#include "pages/chat/page/overlay_pages_stand_in.hpp"

#include "chat/state/contexts.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

ui::Element overlay_stand_in(const char* cls, const char* title) {
    // The app context is read during rendering and captured by value, so the click handler can
    // reach it later.
    const auto app = ui::use_context<chat::AppContext>();
    return ui::div()
        .cls(std::string(cls) + " overlay-page stand-in")
        .child(ui::h2().text(title))
        .child(ui::button().cls("overlay-close").text("Back to chats").on("click", [app] {
            // Clearing the overlay makes ChatPage show the sidebar and the panes again.
            app.overlay.set(std::nullopt);
        }));
}

}  // namespace

ui::Element ProjectOverviewPage() {
    return overlay_stand_in("project-overview-page", "Project overview");
}
ui::Element SettingsPage() {
    return overlay_stand_in("settings-page", "Settings");
}
ui::Element SignInPage() {
    return overlay_stand_in("sign-in-page", "Sign in");
}
ui::Element AddNodePage() {
    return overlay_stand_in("add-node-page", "Add node");
}

}  // namespace telmor::pages
