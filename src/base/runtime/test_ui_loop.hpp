#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "base/runtime/ui_loop.hpp"
#include "base/unique_fd.hpp"

namespace telmor::rt {

// A UI loop that a test drives on its own thread. Installs itself as the process's UI loop for
// its lifetime. It waits for posted work and watched descriptors together, as the program's loop
// does.
class TestUiLoop final : public UiLoop {
  public:
    TestUiLoop();
    ~TestUiLoop() override;
    TestUiLoop(const TestUiLoop&) = delete;
    TestUiLoop& operator=(const TestUiLoop&) = delete;

    Wake queue(std::function<void()> fn) override;
    bool running_in_this_thread() const override { return std::this_thread::get_id() == owner_; }
    WatchId watch_fd(int fd, FdEvent what, std::function<void()> ready) override;
    void unwatch_fd(WatchId watch) override;

    // Runs queued work and the watches whose descriptors are ready, including what becomes so
    // meanwhile, until there is none. Returns the number of items run.
    size_t run_until_idle();
    // Runs work as it arrives until `done()` holds or `timeout` passes; returns `done()`.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs work as it arrives for `duration`.
    void run_for(std::chrono::milliseconds duration);

    UiExecutor executor() { return UiExecutor(*this); }

    // How many items were posted to this loop so far, from any thread.
    std::size_t posts() const;
    // Of those, the ones posted from other threads: the hops they made to the UI thread.
    std::size_t hops() const;
    // Descriptors watched now.
    std::size_t watches() const { return watches_.size(); }

  private:
    struct Watch {
        int fd;
        FdEvent what;
        std::function<void()> ready;
    };
    bool run_one_or_wait(std::chrono::steady_clock::time_point deadline);
    bool wait_and_run_watches(std::chrono::steady_clock::time_point deadline);

    std::thread::id owner_;
    UniqueFd wake_;  // an eventfd that other threads' posts write to
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::size_t posts_ = 0;
    std::size_t hops_ = 0;
    std::map<WatchId, Watch> watches_;  // UI thread only
    WatchId next_watch_ = 1;
};

}  // namespace telmor::rt
