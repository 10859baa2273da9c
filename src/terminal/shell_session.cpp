/*
 * Runs one shell as a coroutine. It spawns the shell on a pseudo-terminal, then loops: it receives
 * output, feeds a ScreenEmulator and reports the rendered HTML through ShellEvents. After each
 * awaited chunk, chunks already waiting are drained without suspending, until try_receive has
 * none, the byte count reaches max_bytes or max_time passes. After each render the task posts
 * itself back to its executor, so queued UI work runs first.
 */
#include "terminal/shell_session.hpp"

#include <algorithm>

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "terminal/screen_emulator.hpp"
#include "terminal/screen_html.hpp"

namespace telmor::terminal {

namespace asio = boost::asio;

namespace {

// Lets everything queued on the UI loop run before this task goes on.
rt::Task<void> yield_to_ui() {
    // Awaiting a post to the same executor suspends this coroutine until the handlers queued ahead
    // of it have run.
    auto executor = co_await asio::this_coro::executor;
    co_await asio::post(executor, asio::use_awaitable);
}

}  // namespace

rt::Task<void> run_shell(std::string working_dir, platform::PtySize size, ShellEvents events,
                         DrainLimits limits) {
    // The shell is told the size the screen really has.
    size.rows = std::max(size.rows, min_screen_rows);
    // Raised to the emulator's minimum, so the shell and the ScreenEmulator below agree on the
    // size.
    size.cols = std::max(size.cols, min_screen_cols);
    auto spawned = platform::Pty::spawn(working_dir, size);
    if (auto* error = std::get_if<std::string>(&spawned)) {
        events.on_failed(*error);
        co_return;
    }
    auto pty = std::move(std::get<std::unique_ptr<platform::Pty>>(spawned));
    events.on_started(ShellStarted{pty->open_input(), pty->pid()});

    ScreenEmulator emulator(size.rows, size.cols);
    ScreenSnapshot snapshot;
    auto& output = pty->output();
    // The loop ends when receive() yields an empty result, and on_ended is reported only after the
    // last batch was rendered.
    while (auto chunk = co_await output.receive()) {
        emulator.feed(*chunk);
        std::size_t fed = chunk->size();
        const auto deadline = std::chrono::steady_clock::now() + limits.max_time;
        // For example, with max_bytes at 1 MiB, a 4 KiB first chunk leaves room for more. Draining
        // stops at the first empty try_receive, at 1 MiB fed, or at the deadline.
        while (fed < limits.max_bytes && std::chrono::steady_clock::now() < deadline) {
            auto more = output.try_receive();
            if (!more)
                break;
            emulator.feed(*more);
            fed += more->size();
        }
        // The same snapshot is refilled for every batch, so its cell storage is reused.
        emulator.snapshot_into(snapshot);
        events.on_screen(render_screen(snapshot));
        co_await yield_to_ui();
    }
    events.on_ended();
}

}  // namespace telmor::terminal
