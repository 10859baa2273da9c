#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/runtime/ui_loop.hpp"

namespace telmor::rt {

// A UI loop that a test drives on its own thread. Installs itself as the process's UI loop for
// its lifetime.
class TestUiLoop final : public UiLoop {
  public:
    TestUiLoop();
    ~TestUiLoop() override;
    TestUiLoop(const TestUiLoop&) = delete;
    TestUiLoop& operator=(const TestUiLoop&) = delete;

    Wake queue(std::function<void()> fn) override;
    bool running_in_this_thread() const override { return std::this_thread::get_id() == owner_; }

    // Runs queued work, including work queued meanwhile, until the queue is empty. Returns the
    // number of items run.
    size_t run_until_idle();
    // Runs work as it arrives until `done()` holds or `timeout` passes; returns `done()`.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Runs work as it arrives for `duration`.
    void run_for(std::chrono::milliseconds duration);

    UiExecutor executor() { return UiExecutor(*this); }

    // How many items were posted to this loop so far, from any thread: the hops other threads
    // made to the UI thread.
    std::size_t posts() const;

  private:
    bool run_one_or_wait(std::chrono::steady_clock::time_point deadline);

    std::thread::id owner_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    std::size_t posts_ = 0;
};

}  // namespace telmor::rt
