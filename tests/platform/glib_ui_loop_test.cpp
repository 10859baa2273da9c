#include "platform/glib_ui_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telmor::platform {
namespace {

// A main context of the test's own, the thread's default while it lives, as GTK's is in the
// program.
class OwnContext {
  public:
    OwnContext() : context_(g_main_context_new()) { g_main_context_push_thread_default(context_); }
    ~OwnContext() {
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }
    OwnContext(const OwnContext&) = delete;
    OwnContext& operator=(const OwnContext&) = delete;
    GMainContext* get() const { return context_; }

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

// A source of the main loop that is ready at once: it notes how many pieces of posted work had
// run when it was dispatched.
struct Waiting {
    const int& done;
    std::optional<int> ran_after;
};

int note_run(void* data) {
    auto* waiting = static_cast<Waiting*>(data);
    waiting->ran_after = waiting->done;
    return G_SOURCE_REMOVE;
}

// Work that keeps arriving, one piece posted by the one before, like a stream's chunks handed
// over while the previous one is applied, does not hold back the window's input nor the web
// view's messages from the page (key events, batches applied, WebDriver's answers: WebKit
// dispatches them at G_PRIORITY_HIGH_IDLE): each runs after at most one batch of it.
TEST(GlibUiLoop, WorkThatKeepsComingLetsInputAndThePagesMessagesRunBetweenItsBatches) {
    const struct {
        std::string what;
        int priority;
    } cases[] = {
        {"input events", G_PRIORITY_DEFAULT},
        {"the web view's messages", G_PRIORITY_HIGH_IDLE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnContext context;
        GlibUiLoop loop;
        constexpr int kPieces = 200;
        int done = 0;
        std::function<void()> piece = [&] {
            if (++done < kPieces)
                loop.post(piece);
        };
        loop.post(piece);

        Waiting waiting{done, std::nullopt};
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, c.priority);
        g_source_set_callback(source, &note_run, &waiting, nullptr);
        g_source_attach(source, context.get());
        g_source_unref(source);

        for (int i = 0; i < 4 * kPieces && (done < kPieces || !waiting.ran_after); ++i)
            g_main_context_iteration(context.get(), FALSE);

        EXPECT_EQ(done, kPieces) << "the posted work ran to its end";
        ASSERT_TRUE(waiting.ran_after.has_value());
        EXPECT_LE(*waiting.ran_after, 1);
    }
}

int count_until_200(void* data) {
    auto* count = static_cast<int*>(data);
    return ++*count < 200 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// The other way round: while the page's messages keep coming, posted work (the render that
// answers a key typed) still runs between them. Left behind, a render carries the field's value
// of a key long typed, and writes it over the keys typed since.
TEST(GlibUiLoop, PostedWorkRunsWhileThePagesMessagesKeepComing) {
    OwnContext context;
    GlibUiLoop loop;
    int messages = 0;
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(source, &count_until_200, &messages, nullptr);
    g_source_attach(source, context.get());
    g_source_unref(source);
    std::optional<int> ran_after;
    loop.post([&] { ran_after = messages; });

    for (int i = 0; i < 400 && (messages < 200 || !ran_after); ++i)
        g_main_context_iteration(context.get(), FALSE);

    ASSERT_TRUE(ran_after.has_value());
    EXPECT_LE(*ran_after, 1);
}

}  // namespace
}  // namespace telmor::platform
