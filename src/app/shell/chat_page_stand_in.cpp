/*
 * ChatPage reads the current overlay from AppContext and returns a "chat-view" div. The div holds
 * the chosen overlay page, or nothing when no overlay is set. overlay_page maps each OverlayView
 * value to its page component.
 */
#include "app/shell/chat_page_stand_in.hpp"

#include "chat/state/contexts.hpp"
#include "pages/add_node/add_node_page.hpp"
#include "pages/project/project_overview_page.hpp"
#include "pages/settings/settings_page.hpp"
#include "pages/sign_in/sign_in_page.hpp"
#include "ui/hooks.hpp"

namespace telmor::app {
namespace {

// Each overlay is its own component, so a page mounts afresh when it starts being shown.
ui::Element overlay_page(chat::OverlayView overlay) {
    switch (overlay) {
        case chat::OverlayView::ProjectOverview:
            return ui::component(pages::ProjectOverviewPage);
        case chat::OverlayView::Settings:
            return ui::component(pages::SettingsPage);
        case chat::OverlayView::SignIn:
            return ui::component(pages::SignInPage);
        case chat::OverlayView::AddNode:
            return ui::component(pages::AddNodePage);
    }
    // Reached only by a value outside the cases above, which then shows no page.
    return ui::nothing();
}

}  // namespace

ui::Element ChatPage() {
    const auto app = ui::use_context<chat::AppContext>();
    auto view = ui::div().cls("chat-view");
    // The div is still returned, empty, when no overlay is set.
    if (const auto overlay = app.overlay.read())
        view.child(overlay_page(*overlay));
    return view;
}

}  // namespace telmor::app
