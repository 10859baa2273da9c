/*
 * Creates the terminal page's shared signals and starts its shell. provide_terminal makes the
 * output, running and writer signals, provides them together as a TerminalContext and spawns
 * run_terminal from an effect. run_terminal turns each ShellEvents callback into a write to one of
 * those signals.
 */
#include "terminal/terminal_context.hpp"

#include "terminal/shell_lines.hpp"
#include "terminal/shell_session.hpp"
#include "terminal/working_directory.hpp"
#include "ui/hooks.hpp"

namespace telmor::terminal {

namespace {

// The same grid as the HTML renderer (html_rows by html_cols), so the shell's screen fills the
// rendered page.
constexpr platform::PtySize page_size{50, 160};

rt::Task<void> run_terminal(TerminalContext terminal) {
    // A named local: g++ 12 mishandles non-trivial temporaries inside a co_await expression.
    ShellEvents events{
        [terminal](ShellStarted started) { terminal.writer.peek().set(std::move(started.input)); },
        [terminal](std::string html) { terminal.output.set(std::move(html)); },
        [terminal](const std::string& error) {
            // An error replaces the screen and marks the terminal as not running; a normal end
            // only clears running and leaves the last screen shown.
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
    const TerminalContext terminal{output, running, writer};
    ui::provide_context(terminal);
    // Reads no signal, so it runs once per mount.
    ui::use_effect([terminal] { ui::spawn([terminal] { return run_terminal(terminal); }); });
}

}  // namespace telmor::terminal
