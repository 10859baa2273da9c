#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/runtime/task.hpp"
#include "terminal/pty_writer.hpp"
#include "ui/signal.hpp"

namespace telmor::terminal {

using PaneId = std::uint32_t;

// The runtime of one shell pane, kept in the pane context's `pane_shells` map. Copies share
// their handles. The pane's task, and with it the shell, lives as long as some copy of the
// state does: removing the pane's entry from the map (closing the pane) ends both.
struct PaneShellState {
    // The pane's screen as HTML, or its starting or error line.
    class Screen {
      public:
        std::string html() const {
            std::lock_guard lock(mutex_);
            return html_;
        }
        void set(std::string html) {
            std::lock_guard lock(mutex_);
            html_ = std::move(html);
        }

      private:
        mutable std::mutex mutex_;
        std::string html_;
    };

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    // False once the shell could not start or has ended.
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    PtyWriter writer;
    // The pane's task; it holds no copy of this owner, so the last state to go ends it.
    std::shared_ptr<rt::TaskHandle> task = std::make_shared<rt::TaskHandle>();

    friend bool operator==(const PaneShellState& a, const PaneShellState& b) {
        return a.screen == b.screen;
    }
};

using PaneShells = std::map<PaneId, PaneShellState>;

// Gives the pane a shell of 24 × 80 unless it already has one (a pane keeps its first shell,
// whatever directory later calls pass). The shell starts in `working_dir` when given (even
// empty, which means the home directory), else in HOME, else in the current directory. Every
// change of the pane's screen, its end and a failed start add 1 to `shell_tick`.
void spawn_shell(PaneId pane_id, ui::Signal<PaneShells> pane_shells,
                 ui::Signal<std::uint64_t> shell_tick, std::optional<std::string> working_dir);

}  // namespace telmor::terminal
