#include "base/runtime/test_ui_loop.hpp"

namespace telmor::rt {

TestUiLoop::TestUiLoop() : owner_(std::this_thread::get_id()) {
    set_ui_loop(this);
}

TestUiLoop::~TestUiLoop() {
    tear_down(mutex_, queue_);
}

UiLoop::Wake TestUiLoop::queue(std::function<void()> fn) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        ++posts_;
    }
    cv_.notify_one();
    return {};
}

std::size_t TestUiLoop::posts() const {
    std::lock_guard lock(mutex_);
    return posts_;
}

bool TestUiLoop::run_one_or_wait(std::chrono::steady_clock::time_point deadline) {
    std::function<void()> fn;
    {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); }))
            return false;
        fn = std::move(queue_.front());
        queue_.pop_front();
    }
    fn();
    return true;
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
