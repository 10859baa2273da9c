/*
 * Tests the coroutine runtime against a TestUiLoop that plays the UI thread. Tasks spawned on its
 * executor resume there after timers and channel receives. run_blocking moves work to another
 * thread and brings back its value or exception. A TaskHandle cancels its task through cancel() or
 * when dropped, which unwinds the task's locals without running the rest. Work completed after the
 * loop is gone must not resume the task, and Interval ticks at once, then once per period.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <variant>

#include "base/runtime/blocking.hpp"
#include "base/runtime/channel.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "base/runtime/timers.hpp"

namespace telmor::rt {
namespace {

using namespace std::chrono_literals;

// The task suspends twice: once on a timer and once on blocking work that runs elsewhere. Every
// resumption must come back to the loop's thread, which here is the test's own thread.
TEST(UiExecutor, TaskResumesOnTheUiThreadAfterANetworkTimer) {
    TestUiLoop loop;
    std::thread::id resumed_on;
    bool finished = false;
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        co_await sleep_for(5ms);
        resumed_on = std::this_thread::get_id();
        auto which_thread = [] { return std::this_thread::get_id(); };
        // run_blocking returns the worker's thread id, so it can be compared with the thread the
        // task resumed on.
        auto v = co_await run_blocking(which_thread);
        EXPECT_NE(v, std::this_thread::get_id()) << "blocking work ran on the UI thread";
        EXPECT_EQ(std::this_thread::get_id(), resumed_on);
        finished = true;
    });
    // run_until drives the loop until the predicate holds and returns false if it never does.
    ASSERT_TRUE(loop.run_until([&] { return handle.done(); }));
    EXPECT_TRUE(finished);
    EXPECT_EQ(resumed_on, std::this_thread::get_id());
}

TEST(RunBlocking, CarriesCapturedStateAndExceptionsBackToTheTask) {
    TestUiLoop loop;
    std::string result;
    std::string error;
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        std::string long_text(64, 'x');
        // The string is captured by value, so the lambda's own copy must make the trip to the
        // blocking thread and back intact.
        auto append = [long_text] { return long_text + "!"; };
        result = co_await run_blocking(std::move(append));
        // An exception thrown on the worker comes back out of the co_await, so a plain try/catch
        // in the task catches it.
        auto fail = []() -> int { throw std::runtime_error("disk gone"); };
        try {
            co_await run_blocking(fail);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(loop.run_until([&] { return handle.done(); }));
    EXPECT_EQ(result, std::string(64, 'x') + "!");
    EXPECT_EQ(error, "disk gone");
}

TEST(UiExecutor, WorkArrivingAfterTheLoopIsGoneIsDropped) {
    Channel<int> channel(1);
    bool resumed = false;
    TaskHandle handle;
    {
        TestUiLoop loop;
        handle = spawn(loop.executor(), [&]() -> Task<void> {
            co_await channel.receive();
            resumed = true;
        });
        loop.run_until_idle();
    }
    // Completes the waiting receive from this thread, as a network thread would after the
    // loop's owner has gone: the resumption must not reach the destroyed loop.
    int v = 1;
    // try_send succeeds because the receive is still waiting, but the loop that would resume the
    // task is gone, so resumed stays false.
    EXPECT_TRUE(channel.try_send(v));
    EXPECT_FALSE(resumed);
    // The still-suspended task is released only now, after its channel was completed without a
    // loop.
    handle = TaskHandle();
}

TEST(UiExecutor, PostedWorkNeverRunsInline) {
    TestUiLoop loop;
    int ran = 0;
    // post queues the handler and returns without running it. It runs only when the loop is
    // driven.
    boost::asio::post(loop.executor(), [&] { ++ran; });
    EXPECT_EQ(ran, 0);
    // run_until_idle returns the number of handlers it ran.
    EXPECT_EQ(loop.run_until_idle(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST(TaskHandle, CancelEndsASleepingTaskWithoutRunningItsRest) {
    TestUiLoop loop;
    bool after_sleep = false;
    bool unwound = false;
    // Guard sets its flag when the coroutine frame is destroyed, which shows that locals were
    // unwound.
    struct Guard {
        bool* flag;
        ~Guard() { *flag = true; }
    };
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        Guard guard{&unwound};
        co_await sleep_for(10s);
        after_sleep = true;
    });
    loop.run_until_idle();
    EXPECT_FALSE(handle.done());
    handle.cancel();
    // The 2 s bound is far below the 10 s sleep, so done() can only come from the cancel, not from
    // the timer.
    ASSERT_TRUE(loop.run_until([&] { return handle.done(); }, 2s));
    EXPECT_TRUE(unwound);
    EXPECT_FALSE(after_sleep);
}

// Cancellation happens through the handle going out of scope, not through an explicit cancel.
TEST(TaskHandle, DroppedHandleCancelsAndTheTaskNeverTouchesFreedState) {
    TestUiLoop loop;
    auto owner_state = std::make_unique<int>(1);
    int* state = owner_state.get();
    bool unwound = false;
    {
        auto handle = spawn(loop.executor(), [state, &unwound]() -> Task<void> {
            struct Guard {
                bool* flag;
                ~Guard() { *flag = true; }
            } guard{&unwound};
            for (;;) {
                co_await sleep_for(1ms);
                ++*state;  // AddressSanitizer reports this if it ever runs after the reset below
            }
        });
        // 20 ms lets the 1 ms loop bump *state several times before the handle drops.
        loop.run_for(20ms);
    }
    owner_state.reset();
    // unwound turning true shows the frame was destroyed. The extra 20 ms run then gives any
    // leftover timer the chance to touch the freed int.
    ASSERT_TRUE(loop.run_until([&] { return unwound; }, 2s));
    loop.run_for(20ms);
}

TEST(TaskHandle, CancelOfAFinishedTaskIsHarmless) {
    TestUiLoop loop;
    auto handle = spawn(loop.executor(), []() -> Task<void> { co_return; });
    loop.run_until_idle();
    EXPECT_TRUE(handle.done());
    handle.cancel();
}

// Clock::now() is read after each tick, so the gaps between readings show the period.
TEST(Interval, FirstTickIsImmediateThenEveryPeriod) {
    TestUiLoop loop;
    std::vector<Clock::time_point> ticks;
    auto start = Clock::now();
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        Interval interval(20ms);
        for (int i = 0; i < 3; ++i) {
            co_await interval.tick();
            ticks.push_back(Clock::now());
        }
    });
    ASSERT_TRUE(loop.run_until([&] { return ticks.size() == 3; }));
    // The gap is checked against 15 ms rather than 20 ms to leave slack for timer jitter.
    EXPECT_GE(ticks[1] - ticks[0], 15ms);
    // Ticks at 0, 20 and 40 ms put the third at least 40 ms after start, which holds only if the
    // first tick was immediate.
    EXPECT_GE(ticks[2] - start, 40ms);
}

}  // namespace
}  // namespace telmor::rt
