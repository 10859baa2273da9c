#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <vector>

#include "base/runtime/net_runtime.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/thread_check.hpp"

namespace telmor::rt {

// Something a UI task can wait for without waking meanwhile: `next()` resumes the task at the
// first `notify()` after it started waiting, and not before. UI thread only.
class Notice {
  public:
    void notify() {
        TELMOR_CHECK_UI_THREAD("Notice::notify");
        for (const auto& weak : waiters_) {
            if (auto timer = weak.lock())
                timer->cancel();
        }
        waiters_.clear();
    }

    Task<void> next() {
        TELMOR_CHECK_UI_THREAD("Notice::next");
        std::erase_if(waiters_, [](const auto& weak) { return weak.expired(); });
        auto timer = std::make_shared<asio::steady_timer>(
            net_executor(), std::chrono::steady_clock::time_point::max());
        waiters_.push_back(timer);
        // Ends when notify() cancels the wait (or the task is cancelled).
        (void)co_await timer->async_wait(asio::as_tuple(asio::use_awaitable));
    }

    // Whether a task waits for the next notice now.
    bool awaited() const {
        TELMOR_CHECK_UI_THREAD("Notice::awaited");
        for (const auto& weak : waiters_) {
            if (!weak.expired())
                return true;
        }
        return false;
    }

  private:
    std::vector<std::weak_ptr<asio::steady_timer>> waiters_;
};

}  // namespace telmor::rt
