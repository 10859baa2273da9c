#include "base/runtime/test_ui_loop.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace telmor::rt {

TestUiLoop::TestUiLoop()
    : owner_(std::this_thread::get_id()), wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!wake_.valid())
        throw std::runtime_error("TestUiLoop: no eventfd");
    set_ui_loop(this);
}

TestUiLoop::~TestUiLoop() {
    // Callbacks may own coroutine frames, whose destruction posts more work: they go first, and
    // what they post goes with the queue.
    auto watches = std::move(watches_);
    watches_.clear();
    watches.clear();
    tear_down(mutex_, queue_);
}

UiLoop::Wake TestUiLoop::queue(std::function<void()> fn) {
    const bool other_thread = std::this_thread::get_id() != owner_;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        ++posts_;
        if (other_thread)
            ++hops_;
    }
    // The owner never sleeps with work of its own queued, so only other threads wake it.
    if (other_thread) {
        const std::uint64_t one = 1;
        (void)!::write(wake_.get(), &one, sizeof one);
    }
    return {};
}

UiLoop::WatchId TestUiLoop::watch_fd(int fd, FdEvent what, std::function<void()> ready) {
    const WatchId watch = next_watch_++;
    watches_.emplace(watch, Watch{fd, what, std::move(ready)});
    return watch;
}

void TestUiLoop::unwatch_fd(WatchId watch) {
    auto it = watches_.find(watch);
    if (it == watches_.end())
        return;
    auto gone = std::move(it->second.ready);  // destroyed once the map no longer holds it
    watches_.erase(it);
}

std::size_t TestUiLoop::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

std::size_t TestUiLoop::hops() const {
    std::lock_guard lock(mutex_);
    return hops_;
}

// Waits until work is posted, a watched descriptor is ready or `deadline` passes, and runs the
// ready watches. True when a watch ran.
bool TestUiLoop::wait_and_run_watches(std::chrono::steady_clock::time_point deadline) {
    std::vector<pollfd> fds;
    std::vector<WatchId> ids;
    fds.push_back({wake_.get(), POLLIN, 0});
    for (const auto& [key, watch] : watches_) {
        fds.push_back(
            {watch.fd, static_cast<short>(watch.what == FdEvent::readable ? POLLIN : POLLOUT), 0});
        ids.push_back(key);
    }
    const auto now = std::chrono::steady_clock::now();
    const int timeout =
        deadline <= now
            ? 0
            : static_cast<int>(std::min<std::int64_t>(
                  std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count(), 60'000));
    if (::poll(fds.data(), fds.size(), timeout) <= 0)
        return false;
    if (fds[0].revents != 0) {
        std::uint64_t count = 0;
        (void)!::read(wake_.get(), &count, sizeof count);
    }
    bool ran = false;
    for (std::size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents == 0)
            continue;
        // A callback run before may have ended this watch.
        auto it = watches_.find(ids[i - 1]);
        if (it == watches_.end())
            continue;
        auto ready = std::move(it->second.ready);
        watches_.erase(it);
        ready();
        ran = true;
    }
    return ran;
}

bool TestUiLoop::run_one_or_wait(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                fn = std::move(queue_.front());
                queue_.pop_front();
            }
        }
        if (fn) {
            fn();
            return true;
        }
        if (wait_and_run_watches(deadline))
            return true;
        // Woken by a post (taken on the next turn), or by one already taken, or timed out.
        std::lock_guard lock(mutex_);
        if (queue_.empty() && std::chrono::steady_clock::now() >= deadline)
            return false;
    }
}

size_t TestUiLoop::run_until_idle() {
    size_t count = 0;
    while (run_one_or_wait(std::chrono::steady_clock::time_point::min()))
        ++count;
    return count;
}

bool TestUiLoop::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        run_one_or_wait(deadline);
    }
    return true;
}

void TestUiLoop::run_for(std::chrono::milliseconds duration) {
    auto deadline = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < deadline)
        run_one_or_wait(deadline);
}

}  // namespace telmor::rt
