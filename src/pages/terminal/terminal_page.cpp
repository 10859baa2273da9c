/*
 * Renders the terminal route from TerminalContext: a focusable pane whose key-downs go to the
 * shell through the current PtyWriter, a header whose label reads "exited" once the shell stops
 * running, and the shell's output. The writer and the running flag are read at render time, so
 * each render's key handler holds the writer of that render.
 */
#include "pages/terminal/terminal_page.hpp"

#include "terminal/key_input.hpp"
#include "terminal/terminal_context.hpp"
#include "ui/hooks.hpp"

namespace telmor::pages {

ui::Element TerminalPage() {
    auto terminal = ui::use_context<terminal::TerminalContext>();
    const terminal::PtyWriter writer = terminal.writer.read();
    const bool running = terminal.running.read();

    auto exit_label = ui::span().cls("term-pane-label term-exit-label");
    if (!running)
        exit_label.text("exited");
    auto actions = ui::div().cls("term-pane-actions").child(std::move(exit_label));

    return ui::div()
        .cls("view active")
        .child(ui::div()
                   .cls("term-pane")
                   .attr("tabindex", "0")
                   .on("keydown",
                       [writer](ui::Event& event) {
                           // Never waits for the shell: a key it cannot take now is dropped.
                           (void)terminal::send_key(event, writer);
                       })
                   .child(ui::div()
                              .cls("term-pane-header")
                              .child(ui::span().cls("term-pane-label").text("terminal"))
                              .child(std::move(actions)))
                   .child(ui::div()
                              .cls("term-output")
                              .child(ui::pre().cls("term-pre").own_html(terminal.output.read()))));
}

}  // namespace telmor::pages
