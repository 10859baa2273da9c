#pragma once

#include <boost/asio/execution.hpp>
#include <boost/asio/execution_context.hpp>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace telmor::rt {

namespace asio = boost::asio;

// The loop of the thread that owns the UI. Every signal, component and UI task lives there.
// In the program it is the GLib main loop; in tests a loop the test runs itself.
class UiLoop : public asio::execution_context {
  public:
    // Lets executors outlive their loop: once closed, work posted through an executor is
    // destroyed instead of reaching the loop (a network completion can arrive after a test's
    // loop, or a window's, is gone).
    struct Gate {
        std::mutex mutex;
        UiLoop* loop = nullptr;
    };

    // Wakes the UI thread when it goes, unless the loop needs no waking. A thread that queues
    // work while holding a lock lets it go first: the UI thread, once woken, must not find the
    // lock still held (and sleep again, on the lock, before it runs anything).
    class Wake {
      public:
        Wake() = default;
        Wake(void (*wake)(void*), void* arg) noexcept : wake_(wake), arg_(arg) {}
        Wake(Wake&& other) noexcept
            : wake_(std::exchange(other.wake_, nullptr)), arg_(other.arg_) {}
        Wake& operator=(Wake&& other) noexcept {
            if (this != &other) {
                fire();
                wake_ = std::exchange(other.wake_, nullptr);
                arg_ = other.arg_;
            }
            return *this;
        }
        Wake(const Wake&) = delete;
        Wake& operator=(const Wake&) = delete;
        ~Wake() { fire(); }

      private:
        void fire() noexcept {
            if (auto* wake = std::exchange(wake_, nullptr))
                wake(arg_);
        }
        void (*wake_)(void*) = nullptr;
        void* arg_ = nullptr;
    };

    UiLoop() : gate_(std::make_shared<Gate>()) { gate_->loop = this; }
    virtual ~UiLoop() { close_gate(); }
    // Queues `fn` to run on the UI thread. Safe from any thread; never runs `fn` inline. The UI
    // thread is woken when the returned Wake goes; the Wake may outlive the loop.
    virtual Wake queue(std::function<void()> fn) = 0;
    // Queues `fn` and wakes the UI thread.
    void post(std::function<void()> fn) { (void)queue(std::move(fn)); }
    // Queues `fn` to run once the UI thread has nothing more urgent to do: input, the page's
    // messages, painting and posted work all go first. For work that keeps coming (a stream's
    // events) and must not hold the window. A loop without priorities posts it.
    virtual void post_when_idle(std::function<void()> fn) { post(std::move(fn)); }
    virtual bool running_in_this_thread() const = 0;

    // Descriptors the UI thread itself waits for, so that an answer wakes it directly instead of
    // waking a network thread that then wakes it.
    enum class FdEvent { readable, writable };
    using WatchId = std::uint64_t;
    // Calls `ready` once, on the UI thread, when `fd` is ready for `what` (an error or a hang-up
    // counts: the next call on the descriptor says which). A watch that has not fired is
    // destroyed with the loop. UI thread only; `fd` must stay open while watched.
    virtual WatchId watch_fd(int fd, FdEvent what, std::function<void()> ready) = 0;
    // Ends a watch that has not fired and destroys its callback; an unknown id is ignored.
    virtual void unwatch_fd(WatchId watch) = 0;

    const std::shared_ptr<Gate>& gate() const { return gate_; }

  protected:
    // Derived loops call this first in their destructors, before their queues go.
    void close_gate() {
        std::lock_guard lock(gate_->mutex);
        gate_->loop = nullptr;
    }

    // The one tear-down of every loop, the program's and the tests': no new work gets in; the
    // queued work is destroyed (with the coroutine frames it owns) while this is still the
    // installed loop; the services go; then the loop is uninstalled. Derived destructors call it
    // with their queue.
    void tear_down(std::mutex& queue_mutex, std::deque<std::function<void()>>& queue);

  private:
    std::shared_ptr<Gate> gate_;
};

namespace detail {
// Keeps work that arrived after its loop was gone until the UI thread can destroy it.
void adopt_orphan(std::shared_ptr<void> work);
}  // namespace detail

// Set when a task's owner cancels it. Read and written on the UI thread only.
struct CancelGuard {
    bool cancelled = false;
};

// The Asio executor of a UiLoop, so UI tasks are ordinary Asio coroutines that resume on the
// UI thread whatever thread completed the operation they awaited.
//
// An executor may carry a task's cancel guard: once the guard is set, work queued through the
// executor is destroyed instead of run. A cancelled task's coroutine frames are thus torn down
// without ever resuming, even when the operation it awaited had already completed.
class UiExecutor {
  public:
    UiExecutor() = default;
    explicit UiExecutor(UiLoop& loop) noexcept : loop_(&loop), gate_(loop.gate()) {}
    UiExecutor(UiLoop& loop, std::shared_ptr<const CancelGuard> guard) noexcept
        : loop_(&loop), gate_(loop.gate()), guard_(std::move(guard)) {}

    asio::execution_context& query(asio::execution::context_t) const noexcept { return *loop_; }
    static constexpr asio::execution::blocking_t query(asio::execution::blocking_t) noexcept {
        return asio::execution::blocking.never;
    }
    UiExecutor require(asio::execution::blocking_t::never_t) const noexcept { return *this; }

    template <typename F>
    void execute(F f) const {
        // std::function needs a copyable callable; Asio's handlers are move-only.
        auto holder = std::make_shared<F>(std::move(f));
        UiLoop::Wake wake;  // goes after the gate's lock is let go
        std::unique_lock lock(gate_->mutex);
        if (gate_->loop == nullptr) {
            lock.unlock();
            // The loop is gone: the work is destroyed later, on the UI thread.
            detail::adopt_orphan(std::move(holder));
            return;
        }
        // The queued call holds the only reference, so the work is destroyed on the UI thread
        // whichever way it goes, never here on the posting thread.
        wake = gate_->loop->queue([holder = std::move(holder), guard = guard_]() mutable {
            if (guard && guard->cancelled) {
                holder.reset();
                return;
            }
            std::move (*holder)();
        });
        lock.unlock();
    }

    bool running_in_this_thread() const noexcept {
        return loop_ && loop_->running_in_this_thread();
    }
    // Whether work for this executor is now dropped instead of run (its task was cancelled).
    bool cancelled() const noexcept { return guard_ && guard_->cancelled; }
    UiLoop& loop() const noexcept { return *loop_; }

    UiExecutor with_guard(std::shared_ptr<const CancelGuard> guard) const noexcept {
        UiExecutor copy = *this;
        copy.guard_ = std::move(guard);
        return copy;
    }

    friend bool operator==(const UiExecutor& a, const UiExecutor& b) noexcept {
        return a.loop_ == b.loop_ && a.guard_ == b.guard_;
    }
    friend bool operator!=(const UiExecutor& a, const UiExecutor& b) noexcept { return !(a == b); }

  private:
    UiLoop* loop_ = nullptr;
    std::shared_ptr<UiLoop::Gate> gate_;
    std::shared_ptr<const CancelGuard> guard_;
};

static_assert(asio::execution::is_executor<UiExecutor>::value);

// The process's UI loop; set by whoever owns the UI thread (the platform host or a test), on
// that thread. Installing a loop also destroys work that reached an earlier loop too late.
void set_ui_loop(UiLoop* loop);
UiLoop& ui_loop();
UiExecutor ui_executor();

}  // namespace telmor::rt
