// Cancellation at awkward moments: nothing may escape a task and end the process, and a cancel
// that crosses executors never reaches freed memory (AddressSanitizer watches).
#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "base/runtime/blocking.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "base/runtime/timers.hpp"

namespace telmor::rt {
namespace {

using namespace std::chrono_literals;

void spin_for(std::chrono::microseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// A task that cancels itself and then ends without waiting again used to make Asio's spawn
// machinery throw "co_await: Operation canceled" outside every handler.
TEST(Cancellation, TaskThatCancelsItselfAndEndsAtOnce) {
    TestUiLoop loop;
    for (int mode = 0; mode < 3; ++mode) {
        auto handle = std::make_shared<TaskHandle>();
        bool ran = false;
        *handle = spawn(loop.executor(), [handle, &ran, mode]() -> Task<void> {
            ran = true;
            handle->cancel();
            if (mode == 1)
                throw std::runtime_error("after cancel");
            if (mode == 2)
                co_await sleep_for(1ms);  // ends here: never resumed
        });
        ASSERT_TRUE(loop.run_until([&] { return handle->done(); }, 5s)) << "mode " << mode;
        EXPECT_TRUE(ran);
    }
}

// Requests on the network runtime and the blocking pool, cancelled by their UI owners at random
// points: before they start, while they wait, just as they finish.
TEST(Cancellation, RequestsCancelledAtRandomPointsNeverEscape) {
    TestUiLoop loop;
    std::mt19937 random(12345);
    std::atomic<int> finished{0};
    int cancelled = 0;
    constexpr int rounds = 600;
    for (int round = 0; round < rounds; ++round) {
        const int kind = round % 3;
        const auto work = std::chrono::microseconds(random() % 300);
        auto handle = spawn(loop.executor(), [kind, work, &finished]() -> Task<void> {
            if (kind == 0) {
                auto busy = [work] {
                    spin_for(work);
                    return 1;
                };
                (void)co_await run_blocking(busy);
            } else if (kind == 1) {
                auto wait = [work]() -> Task<int> {
                    asio::steady_timer timer(co_await asio::this_coro::executor, work);
                    co_await timer.async_wait(asio::use_awaitable);
                    co_return 2;
                };
                (void)co_await run_on(net_executor(), wait());
            } else {
                auto fail = [work]() -> Task<int> {
                    spin_for(work);
                    throw std::runtime_error("refused");
                    co_return 0;
                };
                try {
                    (void)co_await run_on(net_executor(), fail());
                } catch (const std::runtime_error&) {
                }
            }
            finished.fetch_add(1);
        });
        // Let the request get somewhere, then cancel it from the UI thread.
        loop.run_until_idle();
        spin_for(std::chrono::microseconds(random() % 400));
        loop.run_until_idle();
        if (!handle.done()) {
            handle.cancel();
            ++cancelled;
        }
        ASSERT_TRUE(loop.run_until([&] { return handle.done(); }, 5s)) << "round " << round;
    }
    // Both outcomes happened, so the cancels really met requests in flight.
    EXPECT_GT(cancelled, 0);
    EXPECT_GT(finished.load(), 0);
    // Late completions of cancelled requests drain without touching the gone tasks.
    loop.run_for(50ms);
}

TEST(RunOn, CarriesValuesVoidAndExceptionsAndResumesOnTheCaller) {
    TestUiLoop loop;
    int value = 0;
    bool void_done = false;
    std::string error;
    std::thread::id ran_on;
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        auto answer = []() -> Task<int> { co_return 42; };
        value = co_await run_on(net_executor(), answer());
        auto nothing = [&]() -> Task<void> {
            ran_on = std::this_thread::get_id();
            co_return;
        };
        co_await run_on(net_executor(), nothing());
        void_done = std::this_thread::get_id() != ran_on;
        auto fail = []() -> Task<int> {
            throw std::runtime_error("no route");
            co_return 0;
        };
        try {
            co_await run_on(net_executor(), fail());
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
    });
    ASSERT_TRUE(loop.run_until([&] { return handle.done(); }));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(void_done) << "the callee ran on the UI thread or the caller resumed elsewhere";
    EXPECT_EQ(error, "no route");
}

TEST(RunOn, CancelOfTheCallerCancelsTheCalleesWait) {
    TestUiLoop loop;
    std::atomic<bool> callee_aborted{false};
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        auto wait = [&]() -> Task<void> {
            asio::steady_timer timer(co_await asio::this_coro::executor, 30s);
            auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
            callee_aborted = ec == asio::error::operation_aborted;
        };
        co_await run_on(net_executor(), wait());
    });
    loop.run_for(20ms);
    handle.cancel();
    ASSERT_TRUE(loop.run_until([&] { return handle.done(); }, 5s));
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (!callee_aborted && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(callee_aborted);
}

}  // namespace
}  // namespace telmor::rt
