#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <utility>

namespace telmor::api {

namespace asio = boost::asio;

// Runs `on_expiry` on `executor` when `timeout` passes, unless destroyed first. The operations
// that must not hang run on the same strand and close their socket from `on_expiry`, which
// makes the pending operation fail. `on_expiry` must only hold weak references.
class Deadline {
  public:
    template <typename Fn>
    Deadline(const asio::any_io_executor& executor, std::chrono::steady_clock::duration timeout,
             Fn on_expiry)
        : timer_(executor, timeout), state_(std::make_shared<State>()) {
        timer_.async_wait([state = state_, fn = std::move(on_expiry)](
                              boost::system::error_code ec) mutable { expire(ec, *state, fn); });
    }

    // The timer lives on `timer_executor` (the network runtime) while `on_expiry` runs on
    // `executor`: a task awaiting on the UI thread gets its expiry there, between its own steps.
    // A deadline dropped before it fired ends on the timer's executor: only an expiry is posted
    // to `executor`, so an exchange that finished in time wakes the UI thread once, for its
    // result, and not again for its cancelled timer.
    template <typename Fn>
    Deadline(const asio::any_io_executor& timer_executor, const asio::any_io_executor& executor,
             std::chrono::steady_clock::duration timeout, Fn on_expiry)
        : timer_(timer_executor, timeout), state_(std::make_shared<State>()) {
        timer_.async_wait([state = state_, executor,
                           fn = std::move(on_expiry)](boost::system::error_code ec) mutable {
            if (ec || state->dropped.load())
                return;
            asio::post(executor, [state, fn = std::move(fn)]() mutable { expire({}, *state, fn); });
        });
    }
    ~Deadline() {
        state_->dropped.store(true);
        timer_.cancel();
    }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool expired() const { return state_->fired.load(); }

  private:
    struct State {
        std::atomic<bool> fired{false};
        std::atomic<bool> dropped{false};
    };

    template <typename Fn>
    static void expire(boost::system::error_code ec, State& state, Fn& fn) {
        // An expiry already queued when the deadline went must not touch what came after.
        if (ec || state.dropped.load())
            return;
        state.fired.store(true);
        fn();
    }
    asio::steady_timer timer_;
    std::shared_ptr<State> state_;
};

// An expiry action that closes `socket` when it still exists; holds it weakly.
template <typename Socket>
auto closes(const std::shared_ptr<Socket>& socket) {
    return [weak = std::weak_ptr<Socket>(socket)] {
        if (auto s = weak.lock()) {
            boost::system::error_code ignored;
            s->close(ignored);
        }
    };
}

}  // namespace telmor::api
