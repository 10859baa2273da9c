#include "platform/glib_ui_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace telmor::platform {
namespace {

// A GLib context of the test's own, made the thread's default so the loop attaches to it.
class OwnContext {
  public:
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~OwnContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;

    // Dispatches what is ready without blocking; how many iterations dispatched something.
    int dispatch_ready() {
        int dispatched = 0;
        while (g_main_context_iteration(context_, FALSE))
            ++dispatched;
        return dispatched;
    }
    bool pending() { return g_main_context_pending(context_) != FALSE; }

  private:
    GMainContext* context_;
};

// Set when the work holding it is destroyed, run or not.
struct DestroyedFlag {
    explicit DestroyedFlag(bool& destroyed) : destroyed_(destroyed) {}
    ~DestroyedFlag() { destroyed_ = true; }
    DestroyedFlag(const DestroyedFlag&) = delete;
    DestroyedFlag& operator=(const DestroyedFlag&) = delete;
    bool& destroyed_;
};

TEST(GlibUiLoop, ABurstPostedFromAnotherThreadRunsInOrderInOneDispatch) {
    OwnContext context;
    GlibUiLoop loop;
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i)
            loop.post([&ran, i] { ran.push_back(i); });
    });
    poster.join();

    EXPECT_EQ(context.dispatch_ready(), 1);
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(GlibUiLoop, WorkPostedWhileDrainingRunsInTheNextDispatch) {
    OwnContext context;
    GlibUiLoop loop;
    int inner_runs = 0;
    loop.post([&] { loop.post([&] { ++inner_runs; }); });

    EXPECT_EQ(context.dispatch_ready(), 2);
    EXPECT_EQ(inner_runs, 1);
    EXPECT_FALSE(context.pending());
}

// A drain still scheduled when the loop ends would otherwise run later with a pointer to the
// gone loop.
TEST(GlibUiLoop, ADrainStillScheduledWhenTheLoopEndsGoesWithIt) {
    OwnContext context;
    bool ran = false;
    bool destroyed = false;
    {
        GlibUiLoop loop;
        auto flag = std::make_shared<DestroyedFlag>(destroyed);
        loop.post([&ran, flag] { ran = true; });
    }

    EXPECT_TRUE(destroyed) << "queued work is destroyed with the loop";
    EXPECT_FALSE(context.pending()) << "no drain is left in the context";
    EXPECT_EQ(context.dispatch_ready(), 0);
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace telmor::platform
