#include "base/runtime/task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/system/system_error.hpp>

#include "base/log/logger.hpp"
#include "base/runtime/net_runtime.hpp"

namespace telmor::rt {

void TaskHandle::cancel() {
    if (!state_ || state_->done || state_->cancelled) return;
    // The signal reaches the awaited operation at once; only then is queued work barred, so the
    // operation's completion tears the frames down instead of resuming them.
    state_->signal.emit(asio::cancellation_type::all);
    state_->cancelled = true;
    // Asio hands a cancel to an operation started on another executor (a request co_spawned onto
    // the network runtime) by posting a call into a handler stored in this signal. The guard may
    // tear the task down before that post runs, so the signal is kept a while longer than the task.
    auto keep_alive = std::make_shared<asio::steady_timer>(net_executor(), std::chrono::seconds(1));
    keep_alive->async_wait([keep_alive, state = state_](const boost::system::error_code&) {});
}

void report_task_failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        if (e.code() == asio::error::operation_aborted) return;
        LOG_ERROR("telmor::runtime", "Task failed", ::telmor::log::field("error", e.what()));
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::runtime", "Task failed", ::telmor::log::field("error", e.what()));
    } catch (...) {
        LOG_ERROR("telmor::runtime", "Task failed with an unknown exception");
    }
}

}  // namespace telmor::rt
