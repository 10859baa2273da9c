/*
 * Shows a pane's shell and types into it. An effect calls spawn_shell with the pane id, the shared
 * shell map, the tick signal and the effective path. Each render reads the tick, looks the pane up
 * in the shell map, and takes its screen HTML and writer. Keys pressed in the pane go to that
 * writer unless they form a pane shortcut.
 */
#include "pages/chat/shell_pane/shell_pane.hpp"

#include "chat/state/contexts.hpp"
#include "pages/chat/pane_actions/pane_actions.hpp"
#include "terminal/key_input.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {

ui::Element ShellPane(const ShellPaneProps& p) {
    const auto app = ui::use_context<chat::AppContext>();
    const auto panes = ui::use_context<chat::PaneContext>();
    // The effect reads the pane id through use_latest instead of capturing the props.
    const auto pane_id = ui::use_latest(p.pane_id);

    ui::use_effect([=] {
        terminal::spawn_shell(pane_id.read(), panes.pane_shells, panes.shell_tick,
                              app.effective_path());
    });

    (void)panes.shell_tick.read();
    // Until the shell appears in the map, the pane shows an empty screen and has no writer.
    std::string screen;
    std::optional<terminal::PtyWriter> writer;
    const auto& shells = panes.pane_shells.read();
    if (auto it = shells.find(p.pane_id); it != shells.end()) {
        screen = it->second.screen->html();
        writer = it->second.writer;
    }
    return ui::div()
        .cls("pane-shell")
        .attr("tabindex", "0")
        .on("keydown",
            [writer](ui::Event& e) {
                // Ctrl+D is also the shell's end of input: in a pane it splits the pane.
                if (pane_shortcut_for(e.key(), e.primary(), e.shift()))
                    return;
                // Keys pressed while there is no writer are dropped. The result of send_key is
                // discarded.
                if (writer)
                    (void)terminal::send_key(e, *writer);
            })
        .child(ui::pre().cls("pane-shell-pre").own_html(std::move(screen)));
}

}  // namespace telmor::pages
