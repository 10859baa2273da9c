#pragma once

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "base/runtime/net_runtime.hpp"
#include "base/runtime/task.hpp"

namespace telmor::rt {

using Clock = std::chrono::steady_clock;

// Suspends the calling task for `duration`; the timer lives on the network runtime and the task
// resumes on its own executor.
inline Task<void> sleep_for(Clock::duration duration) {
    asio::steady_timer timer(net_executor(), duration);
    co_await timer.async_wait(asio::use_awaitable);
}

// Ticks every `period`, the first tick at once. A tick that comes late does not cause a burst:
// the next one is scheduled from the late tick.
class Interval {
  public:
    explicit Interval(Clock::duration period) : period_(period), next_(Clock::now()) {}

    Task<void> tick() {
        if (next_ > Clock::now()) {
            asio::steady_timer timer(net_executor(), next_);
            co_await timer.async_wait(asio::use_awaitable);
        }
        ticked();
    }

    // When the next tick is due, for a caller that waits for it together with something else
    // (see Channel::receive_until); it then reports the tick with ticked().
    Clock::time_point due() const { return next_; }
    void ticked() { next_ = std::max(next_ + period_, Clock::now()); }

    Clock::duration period() const { return period_; }

  private:
    Clock::duration period_;
    Clock::time_point next_;
};

}  // namespace telmor::rt
