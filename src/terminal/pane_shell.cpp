/*
 * Starts and tracks one shell per pane. spawn_shell records a new PaneShellState in the
 * pane_shells signal, then runs run_pane on the UI executor. run_pane's event callbacks fill the
 * shared writer, screen and alive flag, and each adds 1 to shell_tick.
 */
#include "terminal/pane_shell.hpp"

#include "base/home_dir.hpp"
#include "platform/pty/shell_program.hpp"
#include "terminal/shell_lines.hpp"
#include "terminal/shell_session.hpp"
#include "terminal/working_directory.hpp"

namespace telmor::terminal {

namespace {

constexpr platform::PtySize pane_size{24, 80};

std::string pane_directory(std::optional<std::string> requested) {
    if (requested)
        return std::move(*requested);
    if (auto home = home_dir())
        return std::move(*home);
    return current_directory_or_root();
}

rt::Task<void> run_pane(std::string directory, std::shared_ptr<PaneShellState::Screen> screen,
                        std::shared_ptr<std::atomic<bool>> alive, PtyWriter writer,
                        ui::Signal<std::uint64_t> shell_tick) {
    auto bump = [shell_tick] { shell_tick.update([](std::uint64_t& tick) { ++tick; }); };
    // A named local: g++ 12 mishandles non-trivial temporaries inside a co_await expression.
    ShellEvents events{
        [writer](ShellStarted started) { writer.set(std::move(started.input)); },
        [screen, bump](std::string html) {
            screen->set(std::move(html));
            bump();
        },
        [screen, alive, bump](const std::string& error) {
            // A failed start shows its error line and marks the pane not alive, as an exit does.
            screen->set(error_line(error));
            alive->store(false);
            bump();
        },
        [alive, bump] {
            alive->store(false);
            bump();
        },
    };
    co_await run_shell(std::move(directory), pane_size, std::move(events));
}

}  // namespace

void spawn_shell(PaneId pane_id, ui::Signal<PaneShells> pane_shells,
                 ui::Signal<std::uint64_t> shell_tick, std::optional<std::string> working_dir) {
    // A second call for the same pane returns here, so the first directory stays.
    if (pane_shells.peek().contains(pane_id))
        return;

    // Copies of the state share screen, alive, writer and task, so the entry stored in the map
    // also holds the task assigned below.
    PaneShellState state;
    state.screen->set(starting_line());
    // The map is copied, changed and set back whole, so the signal receives a new value.
    auto shells = pane_shells.peek();
    shells.emplace(pane_id, state);
    pane_shells.set(std::move(shells));

    *state.task =
        rt::spawn(rt::ui_executor(), run_pane(pane_directory(std::move(working_dir)), state.screen,
                                              state.alive, state.writer, shell_tick));
}

}  // namespace telmor::terminal
