/*
 * Builds the chat page: a focusable root that holds the sidebar next to either an overlay page,
 * chosen from the app context, or the pane tree. The root's keydown handler turns keys into pane
 * shortcuts through pane_shortcut_for and runs them on the shared pane state and chat store. After
 * each shortcut it puts keyboard focus back on the root, because a split or close may have removed
 * the element that held it.
 */
#include "pages/chat/page/chat_page.hpp"

#include "chat/state/contexts.hpp"
#include "components/sidebar/sidebar.hpp"
#include "pages/add_node/add_node_page.hpp"
#include "pages/chat/page/pane_commands.hpp"
#include "pages/chat/page/pane_tree_view.hpp"
#include "pages/project/project_overview_page.hpp"
#include "pages/settings/settings_page.hpp"
#include "pages/sign_in/sign_in_page.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

ui::Element overlay_page(chat::OverlayView overlay) {
    // AddNode breaks out to the return after the switch, which also covers any unlisted value, so
    // every path returns a page.
    switch (overlay) {
        case chat::OverlayView::ProjectOverview:
            return ui::component(ProjectOverviewPage);
        case chat::OverlayView::Settings:
            return ui::component(SettingsPage);
        case chat::OverlayView::SignIn:
            return ui::component(SignInPage);
        case chat::OverlayView::AddNode:
            break;
    }
    return ui::component(AddNodePage);
}

// A split or close re-creates the panes around the focused element; the page then has no focus
// and the next shortcut would go nowhere. The page's root takes it back.
void keep_keyboard_focus() {
    ui::spawn([page = ui::use_page()]() -> rt::Task<void> {
        // The script refocuses the root only when focus fell to the body or to nothing, so an
        // element that kept focus is left alone. preventScroll keeps the view where it is.
        std::string script =
            "const root = document.querySelector('.view.active');\n"
            "const lost = !document.activeElement || document.activeElement === document.body;\n"
            "if (root && lost) root.focus({preventScroll: true});\n"
            "return null;";
        (void)co_await page.eval(std::move(script));
    });
}

}  // namespace

ui::Element ChatPage() {
    const auto app = ui::use_context<chat::AppContext>();
    // PaneState bundles the pane context and the chat store, and the keydown handler captures it
    // by value.
    const PaneState state{ui::use_context<chat::PaneContext>(), ui::use_context<chat::ChatStore>()};

    ui::Element content;
    // An open overlay replaces the panes, and setting app.overlay to none brings them back.
    if (const auto overlay = app.overlay.read()) {
        content = overlay_page(*overlay);
    } else {
        content = ui::div()
                      .cls("pane-container")
                      .child(ui::component(
                          PaneTreeView,
                          PaneTreeViewProps{state.panes.pane_layout.read(),
                                            state.panes.focused_pane.read(), std::string()}));
    }
    // A tabindex of "0" lets the root take keyboard focus, so keydown events reach it and the
    // focus script can select it through ".view.active".
    return ui::div()
        .cls("view active")
        .attr("tabindex", "0")
        .on("keydown",
            [state](ui::Event& e) {
                auto shortcut = pane_shortcut_for(e.key(), e.primary(), e.shift());
                // Keys that are not shortcuts pass through untouched; only matched keys have the
                // browser's default action prevented.
                if (!shortcut)
                    return;
                e.prevent_default();
                run_pane_shortcut(state, *shortcut);
                keep_keyboard_focus();
            })
        .child(ui::div()
                   .cls("chat-view")
                   .child(ui::component(components::Sidebar))
                   .child(std::move(content)));
}

}  // namespace telmor::pages
