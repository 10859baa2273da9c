#include "base/runtime/task.hpp"

#include <boost/system/system_error.hpp>

#include "base/log/logger.hpp"
#include "base/runtime/thread_check.hpp"

namespace telmor::rt {

void TaskHandle::cancel() {
    if (!state_ || state_->done || state_->cancelled)
        return;
    TELMOR_CHECK_UI_THREAD("TaskHandle::cancel");
    // The signal reaches the awaited operation at once; only then is queued work barred, so the
    // operation's completion tears the frames down instead of resuming them.
    state_->signal.emit(asio::cancellation_type::all);
    state_->cancelled = true;
}

void report_task_failure(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const boost::system::system_error& e) {
        if (e.code() == asio::error::operation_aborted)
            return;
        LOG_ERROR("telmor::runtime", "Task failed", ::telmor::log::field("error", e.what()));
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::runtime", "Task failed", ::telmor::log::field("error", e.what()));
    } catch (...) {
        LOG_ERROR("telmor::runtime", "Task failed with an unknown exception");
    }
}

}  // namespace telmor::rt
