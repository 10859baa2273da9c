#include "base/runtime/ui_loop.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/runtime/thread_check.hpp"

namespace telmor::rt {
namespace {

std::atomic<UiLoop*> current_loop{nullptr};
// The thread that owns the UI: the one that installed the latest loop (or, before any, the
// first to ask). Kept after the loop goes, for work that arrives late.
std::atomic<std::thread::id> ui_thread{};

// UI work that reached a loop after it was gone. It may own coroutine frames full of UI state,
// so it is destroyed on the UI thread (when the next loop is installed there) rather than on
// the network thread that completed it. Held from a leaked pointer: at exit it is released
// with the process, never destroyed after the statics it refers to.
struct Orphans {
    std::mutex mutex;
    std::vector<std::shared_ptr<void>> work;
};
Orphans& orphans() {
    static auto* all = new Orphans();
    return *all;
}

// Destroying a coroutine frame can hand more work to the gone loop (Asio unwinds a task's
// stack through its executor), so this repeats until nothing is left.
void destroy_orphans() {
    for (;;) {
        std::vector<std::shared_ptr<void>> work;
        {
            std::lock_guard lock(orphans().mutex);
            work.swap(orphans().work);
        }
        if (work.empty())
            return;
        work.clear();
    }
}

}  // namespace

void detail::adopt_orphan(std::shared_ptr<void> work) {
    std::lock_guard lock(orphans().mutex);
    orphans().work.push_back(std::move(work));
}

void set_ui_loop(UiLoop* loop) {
    orphans();  // exists before any loop can hand it work
    if (loop != nullptr) {
        ui_thread.store(std::this_thread::get_id());
        current_loop.store(loop);
        destroy_orphans();
        return;
    }
    current_loop.store(nullptr);
}

UiLoop& ui_loop() {
    auto* loop = current_loop.load();
    if (loop == nullptr)
        throw std::logic_error("no UI loop is installed");
    return *loop;
}

UiExecutor ui_executor() {
    return UiExecutor(ui_loop());
}

bool on_ui_thread() {
    const auto self = std::this_thread::get_id();
    auto owner = ui_thread.load();
    if (owner == std::thread::id{} && ui_thread.compare_exchange_strong(owner, self))
        return true;
    return owner == self;
}

void check_ui_thread(const char* where) {
    if (on_ui_thread())
        return;
    std::fprintf(stderr, "telmor: %s used off the UI thread\n", where);
    std::abort();
}

void UiLoop::tear_down(std::mutex& queue_mutex, std::deque<std::function<void()>>& queue) {
    close_gate();
    std::deque<std::function<void()>> pending;
    {
        std::lock_guard lock(queue_mutex);
        pending.swap(queue);
    }
    pending.clear();
    shutdown();
    destroy();
    set_ui_loop(nullptr);
}

}  // namespace telmor::rt
