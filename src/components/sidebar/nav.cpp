/*
 * Builds the sidebar's mode switcher: one button per mode, each writing the shared sidebar mode
 * that the sidebar reads to choose its content.
 */
#include "components/sidebar/sidebar.hpp"

#include "chat/state/contexts.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {

namespace {
// The active class goes to the button whose mode equals the mode read at render time.
ui::Element mode_button(const chat::AppContext& app, chat::SidebarMode mode,
                        chat::SidebarMode current, const char* label) {
    return ui::button()
        .cls(mode == current ? "nav-btn active" : "nav-btn")
        .text(label)
        .on("click", [app, mode] { app.sidebar_mode.set(mode); });
}
}  // namespace

ui::Element Nav() {
    auto app = ui::use_context<chat::AppContext>();
    const auto current = app.sidebar_mode.read();
    auto nav = ui::el("nav")
                   .cls("nav")
                   .on("mousedown", [](ui::Event& e) { e.stop_propagation(); })
                   .child(mode_button(app, chat::SidebarMode::Chats, current, "Chats"));
    // Files and Git appear only for a dev role; Chats is always offered.
    if (app.has_dev_role())
        nav.child(mode_button(app, chat::SidebarMode::Files, current, "Files"))
            .child(mode_button(app, chat::SidebarMode::Git, current, "Git"));
    return nav;
}

}  // namespace telmor::components
