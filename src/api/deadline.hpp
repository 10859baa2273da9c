#pragma once

#include <atomic>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/bind_executor.hpp>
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
        : timer_(executor, timeout), fired_(std::make_shared<std::atomic<bool>>(false)) {
        timer_.async_wait(asio::bind_executor(executor, [fired = fired_, fn = std::move(on_expiry)](
                                                            boost::system::error_code ec) mutable {
            if (ec)
                return;
            fired->store(true);
            fn();
        }));
    }
    ~Deadline() { timer_.cancel(); }
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

    bool expired() const { return fired_->load(); }

  private:
    asio::steady_timer timer_;
    std::shared_ptr<std::atomic<bool>> fired_;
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
