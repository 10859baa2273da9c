#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/this_coro.hpp>
#include <exception>
#include <memory>
#include <type_traits>

#include "base/runtime/thread_check.hpp"
#include "base/runtime/ui_loop.hpp"

namespace telmor::rt {

// Every coroutine of the program starts through `spawn` (UI tasks), `run_on` / `run_blocking`
// (work on another executor, awaited) or `spawn_detached_on` (network tasks that nobody awaits).
// A build check forbids `asio::co_spawn` anywhere else: Asio's spawn machinery awaits once more
// after the task's body, outside every handler, and an exception there (a cancel that arrived at
// the wrong moment) would end the process.
//
// g++ 12 pitfalls in coroutine bodies (both seen under AddressSanitizer; the same build check
// rejects the shapes it can see):
// - an aggregate or lambda temporary created inside a co_await expression is destroyed twice:
//   `co_await f(Thing{x})` or `co_await run_blocking([s] {...})` — name it first;
// - a co_await inside a `&&`/`||` condition can be miscompiled — await into a local first.
template <typename T = void>
using Task = asio::awaitable<T>;

// Owns a spawned UI task: destroying or cancelling the handle ends the task. If it is waiting,
// its operation is cancelled and its frames are destroyed without resuming; if it is running
// (it cancelled itself), it ends at its next suspension point. UI thread only.
class TaskHandle {
  public:
    struct State : CancelGuard {
        asio::cancellation_signal signal;
        bool done = false;  // the task's frames are gone
    };

    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<State> state) : state_(std::move(state)) {}
    TaskHandle(TaskHandle&&) noexcept = default;
    TaskHandle& operator=(TaskHandle&& other) noexcept {
        if (this != &other) {
            cancel();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~TaskHandle() { cancel(); }

    void cancel();
    bool done() const { return !state_ || state_->done; }
    // Lets the task run on without an owner.
    void detach() { state_.reset(); }

  private:
    std::shared_ptr<State> state_;
};

// Reports an exception that escaped a task (cancellation is not one).
void report_task_failure(std::exception_ptr error);

namespace detail {
// Marks the task done when its outermost frame goes, whether it finished or was torn down.
struct DoneMarker {
    std::shared_ptr<TaskHandle::State> state;
    ~DoneMarker() { state->done = true; }
};

// The outermost frame of every spawned coroutine: nothing escapes it, and the spawn machinery's
// own await after it can no longer throw for a cancel.
inline Task<void> contained(Task<void> task, std::shared_ptr<const CancelGuard> guard) {
    try {
        co_await std::move(task);
    } catch (...) {
        if (!guard || !guard->cancelled)
            report_task_failure(std::current_exception());
    }
    co_await asio::this_coro::throw_if_cancelled(false);
}

inline Task<void> guarded(std::shared_ptr<TaskHandle::State> state, Task<void> task) {
    DoneMarker marker{state};
    co_await contained(std::move(task), state);
}

// The completion of a spawned task. It names a cancellation slot but no executor, so Asio
// delivers a cancel to the awaited operation synchronously instead of queueing it through the
// task's executor (where the guard would drop it).
struct SpawnCompletion {
    std::shared_ptr<TaskHandle::State> state;
    using cancellation_slot_type = asio::cancellation_slot;
    cancellation_slot_type get_cancellation_slot() const noexcept { return state->signal.slot(); }
    void operator()(std::exception_ptr error) const {
        if (error && !state->cancelled)
            report_task_failure(error);
    }
};

struct IgnoreCompletion {
    void operator()(std::exception_ptr error) const {
        if (error)
            report_task_failure(error);
    }
};
}  // namespace detail

// Starts `task` on the UI executor. Exceptions other than cancellation are logged, never
// rethrown into the loop.
inline TaskHandle spawn(const UiExecutor& executor, Task<void> task) {
    TELMOR_CHECK_UI_THREAD("rt::spawn");
    auto state = std::make_shared<TaskHandle::State>();
    asio::co_spawn(executor.with_guard(state), detail::guarded(state, std::move(task)),
                   detail::SpawnCompletion{state});
    return TaskHandle(state);
}

// Starts a coroutine lambda. The closure is moved into the task's frame first: a lambda
// coroutine reads its captures through the closure, which must outlive every suspension.
template <typename F>
requires std::is_invocable_r_v<Task<void>, F&> TaskHandle spawn(const UiExecutor& executor,
                                                                F body) {
    return spawn(executor, [](F f) -> Task<void> { co_await f(); }(std::move(body)));
}

inline TaskHandle spawn_ui(Task<void> task) {
    return spawn(ui_executor(), std::move(task));
}
template <typename F>
requires std::is_invocable_r_v<Task<void>, F&> TaskHandle spawn_ui(F body) {
    return spawn(ui_executor(), std::move(body));
}

// Starts a task nobody awaits on a network executor (a strand of a connection). It ends on its
// own; an exception it lets out is logged.
template <typename Executor>
void spawn_detached_on(const Executor& executor, Task<void> task) {
    asio::co_spawn(executor, detail::contained(std::move(task), nullptr),
                   detail::IgnoreCompletion{});
}

}  // namespace telmor::rt
