#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "base/runtime/channel.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "base/runtime/thread_check.hpp"

namespace telmor::rt {
namespace {

TEST(ThreadCheck, KnowsTheUiThread) {
    TestUiLoop loop;
    EXPECT_TRUE(on_ui_thread());
    bool elsewhere = true;
    std::thread([&] { elsewhere = on_ui_thread(); }).join();
    EXPECT_FALSE(elsewhere);
}

TEST(ThreadCheckDeathTest, UseOffTheUiThreadAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TestUiLoop loop;
    EXPECT_DEATH(std::thread([] { check_ui_thread("Signal::set"); }).join(),
                 "Signal::set used off the UI thread");
}

// Work that reaches a loop after it is gone may own UI state; it is destroyed on the UI thread
// (when the next loop is installed there), never on the thread that completed it.
TEST(ThreadCheck, LateWorkIsDestroyedOnTheUiThread) {
    struct Witness {
        std::thread::id* destroyed_on;
        ~Witness() { *destroyed_on = std::this_thread::get_id(); }
    };
    Channel<int> channel(1);
    std::thread::id destroyed_on;
    TaskHandle handle;
    {
        TestUiLoop loop;
        handle = spawn(loop.executor(), [&]() -> Task<void> {
            Witness witness{&destroyed_on};
            co_await channel.receive();
        });
        loop.run_until_idle();
        handle.detach();
    }
    std::thread([&] {
        int v = 1;
        channel.try_send(v);
    }).join();
    EXPECT_EQ(destroyed_on, std::thread::id{}) << "destroyed on the completing thread";
    TestUiLoop next;
    EXPECT_EQ(destroyed_on, std::this_thread::get_id());
}

}  // namespace
}  // namespace telmor::rt
