// The program's UI loop: work from other threads runs on the loop's thread, in order, and costs
// that thread one wake-up per burst, with nothing left for it to wait on once woken.
#include "platform/glib_ui_loop.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telmor::platform {
namespace {

// A GLib context of the test's own, the thread default while the loop lives, like GTK's.
class GlibUiLoopTest : public ::testing::Test {
  protected:
    GlibUiLoopTest() : context_(g_main_context_new()) {
        g_main_context_push_thread_default(context_);
        loop_.emplace();
    }
    ~GlibUiLoopTest() override {
        loop_.reset();
        g_main_context_pop_thread_default(context_);
        g_main_context_unref(context_);
    }

    // Iterates the context, sleeping in its poll between iterations, until `done` holds.
    template <typename Done>
    bool iterate_until(Done done) {
        for (int i = 0; i < 100000 && !done(); ++i)
            g_main_context_iteration(context_, TRUE);
        return done();
    }

    GMainContext* context_;
    std::optional<GlibUiLoop> loop_;
};

TEST_F(GlibUiLoopTest, WorkFromAnotherThreadRunsOnTheLoopThreadInOrderOneDrainPerBurst) {
    std::vector<int> order;
    std::vector<std::thread::id> ran_on;
    std::thread poster([&] {
        for (int i = 0; i < 100; ++i) {
            loop_->post([&, i] {
                order.push_back(i);
                ran_on.push_back(std::this_thread::get_id());
            });
        }
    });
    poster.join();
    // The whole burst was queued before the loop looked: one iteration runs all of it.
    EXPECT_TRUE(g_main_context_iteration(context_, FALSE));
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order.at(static_cast<size_t>(i)), i);
    for (const auto& id : ran_on)
        EXPECT_EQ(id, std::this_thread::get_id());
    EXPECT_FALSE(g_main_context_iteration(context_, FALSE)) << "nothing left to run";

    // Work queued from the loop's own thread, and from inside a drain, runs too.
    bool inner = false;
    loop_->post([&] { loop_->post([&] { inner = true; }); });
    EXPECT_TRUE(iterate_until([&] { return inner; }));
}

TEST_F(GlibUiLoopTest, WorkLeftWhenTheLoopEndsIsDestroyedUnrunAndALateWakeIsHarmless) {
    auto ran = std::make_shared<int>(0);
    std::optional<rt::UiLoop::Wake> late;
    std::thread poster([&] {
        late.emplace(loop_->queue([ran] { ++*ran; }));
        loop_->post([ran] { ++*ran; });
    });
    poster.join();
    loop_.reset();
    EXPECT_EQ(*ran, 0);
    EXPECT_EQ(ran.use_count(), 1) << "the queued work was destroyed with the loop";
    EXPECT_FALSE(g_main_context_pending(context_)) << "no drain is left in the context";
    // The context has only the wake-up's reference left after the fixture's own goes: it must
    // stay valid until the wake-up is done (ASan reports it otherwise).
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
    late.reset();
    context_ = g_main_context_new();
    g_main_context_push_thread_default(context_);
}

// The UI thread's voluntary context switches so far: each time it went to sleep, in the poll
// or on a lock.
long voluntary_switches() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_nvcsw;
}

TEST_F(GlibUiLoopTest, APostFromAnotherThreadCostsTheLoopThreadOneSleepNotASecondOnALock) {
    constexpr int posts = 1000;
    // The poster waits for each item to have run before it posts the next one, so every post
    // finds the UI thread asleep. The answer goes back through an eventfd: no lock either way.
    const int ran_fd = eventfd(0, EFD_CLOEXEC);
    ASSERT_GE(ran_fd, 0);
    int ran = 0;
    const auto answer = [&] {
        ++ran;
        const std::uint64_t one = 1;
        (void)!write(ran_fd, &one, sizeof one);
    };
    const rt::UiExecutor executor(*loop_);
    struct Case {
        const char* name;
        std::function<void()> post;
    };
    const Case cases[] = {
        {"posted to the loop", [&] { loop_->post(answer); }},
        // As a network completion reaches a UI task, which goes on and queues more UI work.
        {"through the executor, queuing more",
         [&] { executor.execute([&] { executor.execute(answer); }); }},
    };
    for (const auto& c : cases) {
        ran = 0;
        std::thread poster([&] {
            for (int i = 0; i < posts; ++i) {
                c.post();
                std::uint64_t count = 0;
                (void)!read(ran_fd, &count, sizeof count);
                // Time for the UI thread to go back to its poll: the next post wakes it there.
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        const long before = voluntary_switches();
        const bool all_ran = iterate_until([&] { return ran == posts; });
        const long slept = voluntary_switches() - before;
        poster.join();
        ASSERT_TRUE(all_ran) << c.name;
        // One sleep per post, in the poll. A loop woken while the poster still held the
        // executor's gate, the queue's lock or the context's went to sleep again on that lock
        // now and then: 0.3 to 4 % more sleeps here, about a third more in the program, where
        // the posters do more under them.
        EXPECT_LE(slept, posts + posts / 500)
            << c.name << ": sleeps of the UI thread for " << posts << " posts";
    }
    close(ran_fd);
}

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

// A source of `context` at `priority` that is ready whenever GLib looks, until `callback` says
// it is done: like the window's input, the page's messages or painting.
void attach_ready(GMainContext* context, int priority, GSourceFunc callback, void* data) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, priority);
    g_source_set_callback(source, callback, data, nullptr);
    g_source_attach(source, context);
    g_source_unref(source);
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

// Attaches a source at `priority` that is ready at once, beside `pieces` pieces of work already
// under way (`done` counts them), and runs the context: all the pieces end, and the source ran
// after at most one of them.
void expect_ready_source_within_one_piece(GMainContext* context, int priority, const int& done,
                                          int pieces) {
    Waiting waiting{done, std::nullopt};
    attach_ready(context, priority, &note_run, &waiting);
    for (int i = 0; i < 4 * pieces && (done < pieces || !waiting.ran_after); ++i)
        g_main_context_iteration(context, FALSE);
    EXPECT_EQ(done, pieces) << "the work ran to its end";
    ASSERT_TRUE(waiting.ran_after.has_value());
    EXPECT_LE(*waiting.ran_after, 1);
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
        expect_ready_source_within_one_piece(context.get(), c.priority, done, kPieces);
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
    attach_ready(context.get(), G_PRIORITY_HIGH_IDLE, &count_until_200, &messages);
    std::optional<int> ran_after;
    loop.post([&] { ran_after = messages; });

    for (int i = 0; i < 400 && (messages < 200 || !ran_after); ++i)
        g_main_context_iteration(context.get(), FALSE);

    ASSERT_TRUE(ran_after.has_value());
    EXPECT_LE(*ran_after, 1);
}

// Work that keeps coming when idle (a stream's events) lets everything more urgent run between
// its pieces: the window's input, the page's messages, painting, and work posted the usual way.
TEST(GlibUiLoop, WorkPostedWhenIdleLetsEverythingMoreUrgentRunBetweenItsPieces) {
    const struct {
        std::string what;
        int priority;
    } cases[] = {
        {"input events", G_PRIORITY_DEFAULT},
        {"the web view's messages", G_PRIORITY_HIGH_IDLE},
        {"painting", G_PRIORITY_HIGH_IDLE + 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OwnContext context;
        GlibUiLoop loop;
        constexpr int kPieces = 200;
        int done = 0;
        std::optional<int> posted_ran_after;
        std::function<void()> piece = [&] {
            ++done;
            if (done == 1)
                loop.post([&] { posted_ran_after = done; });
            if (done < kPieces)
                loop.post_when_idle(piece);
        };
        loop.post_when_idle(piece);
        expect_ready_source_within_one_piece(context.get(), c.priority, done, kPieces);
        ASSERT_TRUE(posted_ran_after.has_value());
        EXPECT_EQ(*posted_ran_after, 1) << "posted work goes before the next idle piece";
    }
}

TEST(GlibUiLoop, IdleWorkStillQueuedWhenTheLoopEndsGoesWithIt) {
    OwnContext context;
    bool ran = false;
    bool destroyed = false;
    {
        GlibUiLoop loop;
        auto flag = std::make_shared<DestroyedFlag>(destroyed);
        loop.post_when_idle([&ran, flag] { ran = true; });
    }

    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(context.pending());
    EXPECT_EQ(context.dispatch_ready(), 0);
    EXPECT_FALSE(ran);
}

// A watched descriptor wakes the loop's thread itself and runs its callback once; a watch ended
// or left when the loop goes has its callback destroyed unrun.
TEST(GlibUiLoop, AWatchRunsOnceWhenItsDescriptorIsReadyAndEndsWithTheLoop) {
    OwnContext context;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    bool fired_destroyed = false;
    bool ended_destroyed = false;
    bool left_destroyed = false;
    int fired = 0;
    int wrongly_run = 0;
    {
        GlibUiLoop loop;
        auto fired_flag = std::make_shared<DestroyedFlag>(fired_destroyed);
        auto ended_flag = std::make_shared<DestroyedFlag>(ended_destroyed);
        auto left_flag = std::make_shared<DestroyedFlag>(left_destroyed);
        loop.watch_fd(fds[0], rt::UiLoop::FdEvent::readable, [&fired, fired_flag] { ++fired; });
        const auto ended = loop.watch_fd(fds[0], rt::UiLoop::FdEvent::readable,
                                         [&wrongly_run, ended_flag] { ++wrongly_run; });
        fired_flag.reset();
        ended_flag.reset();
        EXPECT_EQ(context.dispatch_ready(), 0) << "nothing to read yet";

        loop.unwatch_fd(ended);
        EXPECT_TRUE(ended_destroyed);
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(write(fds[1], "x", 1), 1);
        });
        for (int i = 0; i < 1000 && fired == 0; ++i)
            g_main_context_iteration(context.get(), TRUE);
        writer.join();
        EXPECT_EQ(fired, 1);
        EXPECT_TRUE(fired_destroyed);
        EXPECT_EQ(context.dispatch_ready(), 0) << "a watch runs once, though data is still there";
        EXPECT_EQ(fired, 1);

        // Left with the loop: an ordinary descriptor that nothing will make ready.
        loop.watch_fd(fds[1], rt::UiLoop::FdEvent::readable,
                      [&wrongly_run, left_flag] { ++wrongly_run; });
        left_flag.reset();
    }
    EXPECT_TRUE(left_destroyed);
    EXPECT_FALSE(context.pending());
    EXPECT_EQ(wrongly_run, 0);
    close(fds[0]);
    close(fds[1]);
}

// Waiting for a descriptor costs the loop's thread one turn, the one that runs the callback: a
// watch begun or ended must not wake the thread for nothing (a GLib source per watch did, twice).
TEST(GlibUiLoop, EachWatchIsOneTurnOfTheLoop) {
    OwnContext context;
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    GlibUiLoop loop;
    context.dispatch_ready();  // whatever setting up the loop left
    int fired = 0;
    for (int i = 1; i <= 3; ++i) {
        loop.watch_fd(fds[0], rt::UiLoop::FdEvent::readable, [&fired] { ++fired; });
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ASSERT_EQ(write(fds[1], "x", 1), 1);
        });
        // One blocking turn: it must be the one that finds the descriptor ready.
        EXPECT_TRUE(g_main_context_iteration(context.get(), TRUE)) << "turn " << i;
        writer.join();
        EXPECT_EQ(fired, i);
        char byte = 0;
        ASSERT_EQ(read(fds[0], &byte, 1), 1);
    }
    close(fds[0]);
    close(fds[1]);
}

// A plain file (always ready, and no kind of descriptor an epoll set takes) is watched, and fires.
TEST(GlibUiLoop, APlainFileIsWatchedToo) {
    OwnContext context;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    GlibUiLoop loop;
    context.dispatch_ready();
    int fired = 0;
    loop.watch_fd(fileno(file), rt::UiLoop::FdEvent::readable, [&fired] { ++fired; });
    for (int i = 0; i < 10 && fired == 0; ++i)
        g_main_context_iteration(context.get(), FALSE);
    EXPECT_EQ(fired, 1);
    std::fclose(file);
}

}  // namespace
}  // namespace telmor::platform
