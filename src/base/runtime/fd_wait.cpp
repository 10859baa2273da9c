#include "base/runtime/fd_wait.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <functional>
#include <utility>

#include "base/runtime/tuple_awaitable.hpp"

namespace telmor::rt {

using boost::system::error_code;

struct UiFdWait::Pending {
    UiLoop* loop = nullptr;
    UiLoop::WatchId id = 0;
    std::function<void(error_code)> resume;  // empty once the wait has ended
    asio::any_io_executor executor;          // the awaiting task's
    asio::cancellation_slot slot;

    enum class From { watch, slot, stop };

    // Ends the wait once: the watch goes, and the task resumes through its own executor (which
    // drops the resumption of a task cancelled meanwhile). From inside the slot's own handler the
    // slot is left as it is: clearing it would destroy the handler that runs.
    static void finish(const std::shared_ptr<Pending>& self, error_code ec, From from) {
        if (!self->resume)
            return;
        if (const auto id = std::exchange(self->id, 0))
            self->loop->unwatch_fd(id);
        if (from != From::slot && self->slot.is_connected())
            self->slot.clear();
        auto resume = std::exchange(self->resume, nullptr);
        // A descriptor that became ready resumes its task at once: the loop is running its own
        // watch there, not the task's code, and a post would cost the thread another turn for
        // every answer. A stop or a cancellation comes from inside the task's own code, which
        // must not be re-entered.
        const auto* ui = self->executor.target<UiExecutor>();
        if (from == From::watch && ui != nullptr && ui->running_in_this_thread()) {
            if (!ui->cancelled())
                resume(ec);
            return;
        }
        asio::post(self->executor, [resume = std::move(resume), ec] { resume(ec); });
    }
};

std::unique_ptr<UiFdWait> UiFdWait::for_task(const asio::any_io_executor& executor, int fd) {
    const auto* ui = executor.target<UiExecutor>();
    if (ui == nullptr || !ui->running_in_this_thread())
        return nullptr;
    return std::make_unique<UiFdWait>(ui->loop(), fd);
}

Task<error_code> UiFdWait::wait(UiLoop::FdEvent what) {
    auto start = [this, what](auto handler) {
        auto pending = std::make_shared<Pending>();
        pending->loop = &loop_;
        pending->executor = asio::get_associated_executor(handler);
        pending->slot = asio::get_associated_cancellation_slot(handler);
        // Held where it can be copied; it is called, or destroyed, on the task's executor.
        auto held = std::make_shared<decltype(handler)>(std::move(handler));
        pending->resume = [held](error_code ec) { std::move (*held)(ec); };
        pending_ = pending;
        if (pending->slot.is_connected()) {
            pending->slot.assign([weak = std::weak_ptr<Pending>(pending)](asio::cancellation_type) {
                if (auto self = weak.lock())
                    Pending::finish(self, asio::error::operation_aborted, Pending::From::slot);
            });
        }
        // The watch holds the wait; the slot and this object only refer to it.
        pending->id = loop_.watch_fd(fd_, what, [pending] {
            pending->id = 0;  // a watch that fired is gone
            Pending::finish(pending, {}, Pending::From::watch);
        });
    };
    auto [ec] = co_await asio::async_initiate<decltype(tuple_awaitable), void(error_code)>(
        std::move(start), tuple_awaitable);
    co_return ec;
}

void UiFdWait::stop() {
    if (auto pending = pending_.lock())
        Pending::finish(pending, asio::error::operation_aborted, Pending::From::stop);
}

}  // namespace telmor::rt
