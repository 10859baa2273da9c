/*
 * Checks UiFdWait, which lets a task on the UI loop wait for a descriptor to become readable. A
 * pipe provides the descriptor, and the loop's counters for watches, posts and hops show how the
 * task was woken. The tests cover a normal wake, stop, cancel, the loop being destroyed mid-wait,
 * and a task whose executor is not the UI loop.
 */
#include "base/runtime/fd_wait.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/asio/error.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <optional>
#include <thread>

#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "base/unique_fd.hpp"

namespace telmor::rt {
namespace {

using namespace std::chrono_literals;
using boost::system::error_code;

// The pipe owns both ends through UniqueFd. put writes one byte, which makes the read end
// readable.
struct Pipe {
    UniqueFd read;
    UniqueFd write;
    Pipe() {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read.reset(fds[0]);
        write.reset(fds[1]);
    }
    void put() const { EXPECT_EQ(::write(write.get(), "x", 1), 1); }
};

// Set when the task's frame goes, whether it finished or was torn down.
struct Unwound {
    bool* flag;
    // The destructor runs when the coroutine frame is destroyed, whether the task finished or was
    // torn down.
    ~Unwound() { *flag = true; }
};

TEST(UiFdWait, ADescriptorReadyResumesItsTaskOnTheUiThreadWithNoHopOrPost) {
    TestUiLoop loop;
    Pipe pipe;
    std::optional<error_code> waited;
    std::size_t posts_at_resume = 0;
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        // for_task gives null when the executor is not the UI loop's, as the last test shows, so
        // the result is checked before use.
        auto wait = UiFdWait::for_task(co_await asio::this_coro::executor, pipe.read.get());
        EXPECT_TRUE(wait) << "a task on the UI loop waits there";
        if (wait)
            waited = co_await wait->wait(UiLoop::FdEvent::readable);
        posts_at_resume = loop.posts();
    });
    loop.run_for(20ms);
    EXPECT_FALSE(waited) << "nothing to read yet";
    EXPECT_EQ(loop.watches(), 1u);
    // The post count is taken before the write, so comparing it with posts_at_resume shows the
    // resumption added no post.
    const auto posts_while_waiting = loop.posts();
    std::thread writer([&] {
        std::this_thread::sleep_for(20ms);
        pipe.put();
    });
    EXPECT_TRUE(loop.run_until([&] { return handle.done(); }, 5s));
    writer.join();
    ASSERT_TRUE(waited);
    EXPECT_FALSE(*waited) << waited->message();
    EXPECT_EQ(loop.hops(), 0u) << "no other thread posted to the UI thread";
    EXPECT_EQ(posts_at_resume, posts_while_waiting)
        << "the ready descriptor resumed the task in the watch's own turn, with no post";
    EXPECT_EQ(loop.watches(), 0u);
}

// A wait ends early in two ways: the deadline's stop, after which the task goes on, and the
// task's cancel, after which it never resumes. Either way the watch is gone.
TEST(UiFdWait, StopOrCancelEndsTheWaitAndItsWatch) {
    // Both ways of ending a wait early share one body: stop keeps the task running and resumes it
    // with an error, while cancel tears it down.
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancel" : "stop");
        TestUiLoop loop;
        Pipe pipe;
        // The UiFdWait lives outside the task, so the test can call stop() on it from outside.
        UiFdWait wait(loop, pipe.read.get());
        std::optional<error_code> waited;
        bool unwound = false;
        auto handle = spawn(loop.executor(), [&]() -> Task<void> {
            Unwound guard{&unwound};
            waited = co_await wait.wait(UiLoop::FdEvent::readable);
        });
        loop.run_until_idle();
        ASSERT_EQ(loop.watches(), 1u);
        if (cancel)
            handle.cancel();
        else
            wait.stop();
        // The watch is already gone right after stop or cancel, before the loop runs again.
        EXPECT_EQ(loop.watches(), 0u);
        EXPECT_TRUE(loop.run_until([&] { return handle.done(); }, 2s));
        EXPECT_TRUE(unwound);
        if (cancel) {
            EXPECT_FALSE(waited) << "a cancelled task never resumes";
        } else {
            ASSERT_TRUE(waited);
            EXPECT_EQ(*waited, asio::error::operation_aborted);
        }
        // Data arriving later wakes nothing.
        loop.run_until_idle();
        pipe.put();
        // run_until_idle returns the number of handlers it ran, so 0 means the late byte woke
        // nothing.
        EXPECT_EQ(loop.run_until_idle(), 0u);
    }
}

TEST(UiFdWait, AWaitLeftWhenTheLoopGoesIsTornDown) {
    Pipe pipe;
    bool unwound = false;
    bool resumed = false;
    TaskHandle handle;
    {
        // The loop is destroyed at the end of this block while the task still waits on the pipe.
        TestUiLoop loop;
        handle = spawn(loop.executor(), [&]() -> Task<void> {
            Unwound guard{&unwound};
            auto wait = UiFdWait::for_task(co_await asio::this_coro::executor, pipe.read.get());
            (void)co_await wait->wait(UiLoop::FdEvent::readable);
            resumed = true;
        });
        loop.run_until_idle();
        ASSERT_EQ(loop.watches(), 1u);
    }
    EXPECT_TRUE(unwound) << "the waiting task's frames went with the loop";
    EXPECT_FALSE(resumed);
    // The handle outlives the loop it was spawned on and is released only after the checks.
    handle = TaskHandle();
}

TEST(UiFdWait, ATaskOffTheUiThreadWaitsElsewhere) {
    TestUiLoop loop;
    Pipe pipe;
    asio::io_context other;
    // A task running on an unrelated io_context gets no UiFdWait.
    EXPECT_EQ(UiFdWait::for_task(other.get_executor(), pipe.read.get()), nullptr);
    EXPECT_NE(UiFdWait::for_task(loop.executor(), pipe.read.get()), nullptr);
}

}  // namespace
}  // namespace telmor::rt
