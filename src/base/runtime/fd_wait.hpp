#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/system/error_code.hpp>
#include <memory>

#include "base/runtime/task.hpp"
#include "base/runtime/ui_loop.hpp"

namespace telmor::rt {

// Waits on the UI loop itself for a descriptor, one wait at a time: what the descriptor brings
// wakes the UI thread directly, where a wait on the network runtime wakes a network thread that
// then wakes the UI thread.
class UiFdWait {
  public:
    // For a task awaiting on `executor`; null when that is not a UI loop's thread (the caller
    // then waits on the network runtime).
    static std::unique_ptr<UiFdWait> for_task(const asio::any_io_executor& executor, int fd);

    UiFdWait(UiLoop& loop, int fd) : loop_(loop), fd_(fd) {}
    ~UiFdWait() { stop(); }
    UiFdWait(const UiFdWait&) = delete;
    UiFdWait& operator=(const UiFdWait&) = delete;

    // Resumes once the descriptor is ready for `what` (no error: a failure on it counts as ready,
    // and the next call on it says which), or with operation_aborted when the awaiting task is
    // cancelled or `stop` is called.
    Task<boost::system::error_code> wait(UiLoop::FdEvent what);
    // Ends the wait in progress, if any. UI thread only.
    void stop();

  private:
    struct Pending;
    UiLoop& loop_;
    int fd_;
    std::weak_ptr<Pending> pending_;
};

}  // namespace telmor::rt
