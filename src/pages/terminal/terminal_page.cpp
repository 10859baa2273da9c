#include "pages/terminal/terminal_page.hpp"

#include "pages/terminal/key_input.hpp"
#include "pages/terminal/shell_lines.hpp"
#include "pages/terminal/shell_session.hpp"
#include "pages/terminal/working_directory.hpp"
#include "ui/hooks.hpp"

namespace telmor::terminal {

namespace {

constexpr platform::PtySize page_size{50, 160};

rt::Task<void> run_terminal(TerminalContext terminal) {
    // A named local: g++ 12 mishandles non-trivial temporaries inside a co_await expression.
    ShellEvents events{
        [terminal](ShellStarted started) { terminal.writer.peek().set(std::move(started.input)); },
        [terminal](std::string html) { terminal.output.set(std::move(html)); },
        [terminal](const std::string& error) {
            terminal.output.set(error_line(error));
            terminal.running.set(false);
        },
        [terminal] { terminal.running.set(false); },
    };
    co_await run_shell(current_directory_or_root(), page_size, std::move(events));
}

}  // namespace

void provide_terminal() {
    auto output = ui::use_signal(std::string());
    auto running = ui::use_signal(true);
    auto writer = ui::use_signal(PtyWriter());
    auto input_full = ui::use_signal(false);
    const TerminalContext terminal{output, running, writer, input_full};
    ui::provide_context(terminal);
    // Reads no signal, so it runs once per mount.
    ui::use_effect([terminal] { ui::spawn([terminal] { return run_terminal(terminal); }); });
}

ui::Element TerminalPage() {
    auto terminal = ui::use_context<TerminalContext>();
    const PtyWriter writer = terminal.writer.read();
    const bool running = terminal.running.read();

    auto exit_label = ui::span().cls("term-pane-label term-exit-label");
    if (!running)
        exit_label.text("exited");
    auto actions = ui::div().cls("term-pane-actions");
    if (terminal.input_full.read()) {
        actions.child(ui::span()
                          .cls("term-pane-label term-input-full")
                          .text("typing not sent: the shell is not reading its input"));
    }
    actions.child(std::move(exit_label));

    return ui::div()
        .cls("view active")
        .child(
            ui::div()
                .cls("term-pane")
                .attr("tabindex", "0")
                .on("keydown",
                    [writer, input_full = terminal.input_full](ui::Event& event) {
                        // Shown until a key is taken again.
                        const auto sent = send_key(event, writer);
                        const bool full = sent == platform::InputWrite::Full;
                        if (sent && input_full.peek() != full)
                            input_full.set(full);
                    })
                .child(ui::div()
                           .cls("term-pane-header")
                           .child(ui::span().cls("term-pane-label").text("terminal"))
                           .child(std::move(actions)))
                .child(ui::div()
                           .cls("term-output")
                           .child(ui::pre().cls("term-pre").inner_html(terminal.output.read()))));
}

}  // namespace telmor::terminal
