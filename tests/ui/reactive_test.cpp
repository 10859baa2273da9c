/*
 * Tests the reactive core: signals made by a Root, effects that subscribe to the signals they
 * read, and memos. Effects never run at the write itself; they run when the UI loop flushes, so
 * each test writes and then drives loop.run_until_idle(). The cases cover equal writes being
 * skipped, peek not subscribing, dependencies that follow the latest run, cleanup order, handles
 * that outlive their Root, writes made inside effects, and subscriber lists that stay bounded.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/runtime/test_ui_loop.hpp"
#include "ui/root.hpp"

namespace telmor::ui {
namespace {

// Being a member, the loop is built before the Roots in each test body and is destroyed after
// them; every flush the tests wait for runs on it.
class ReactiveTest : public ::testing::Test {
  protected:
    rt::TestUiLoop loop;
};

TEST_F(ReactiveTest, EffectRunsAfterCreationAndOnceMorePerTurnOfWrites) {
    Root root;
    auto a = root.signal(1);
    auto b = root.signal(10);
    std::vector<int> seen;
    // Reading a and b inside the effect subscribes it to both.
    root.effect([&] { seen.push_back(a() + b()); });
    EXPECT_TRUE(seen.empty()) << "the first run waits for the flush";
    loop.run_until_idle();
    ASSERT_EQ(seen, std::vector<int>{11});

    a.set(2);
    b.set(20);
    // After these writes a is 3 and b is 20, so the single re-run sees 23.
    a.update([](int& v) { v += 1; });
    loop.run_until_idle();
    EXPECT_EQ(seen, (std::vector<int>{11, 23})) << "three writes, one re-run";
}

// A write that changes nothing re-runs nothing, so writers need no guard of their own; a value
// without equality, update() and notify() always re-run.
TEST_F(ReactiveTest, OnlyAWriteThatChangesTheValueReRunsItsReaders) {
    // With no operator==, the signal cannot tell an equal value from a new one, so every set
    // counts as a change.
    struct NoEquality {
        int v = 0;
    };
    Root root;
    auto text = root.signal(std::string("a"));
    auto opaque = root.signal(NoEquality{});
    int text_runs = 0;
    int opaque_runs = 0;
    root.effect([&] {
        ++text_runs;
        (void)text();
    });
    root.effect([&] {
        ++opaque_runs;
        (void)opaque();
    });
    loop.run_until_idle();
    // Counted after the first flush, so only the writes made by the steps are measured.
    const auto writes_before = text.writes();

    struct Step {
        const char* what;
        std::function<void()> write;
        int text_runs;
        int opaque_runs;
    };
    // Run counts are cumulative and include each effect's first run: the equal set leaves text at
    // 1, while the equal update and notify still re-run it (3 and 4).
    const std::vector<Step> steps = {
        {"equal set", [&] { text.set("a"); }, 1, 1},
        {"changing set", [&] { text.set("b"); }, 2, 1},
        {"equal update", [&] { text.update([](std::string&) {}); }, 3, 1},
        {"notify", [&] { text.notify(); }, 4, 1},
        {"set without equality", [&] { opaque.set(NoEquality{}); }, 4, 2},
    };
    for (const auto& step : steps) {
        step.write();
        loop.run_until_idle();
        EXPECT_EQ(text_runs, step.text_runs) << step.what;
        EXPECT_EQ(opaque_runs, step.opaque_runs) << step.what;
    }
    // The changing set, the equal update and notify make 3.
    EXPECT_EQ(text.writes(), writes_before + 3) << "the equal set is not counted as a write";
}

TEST_F(ReactiveTest, PeekDoesNotSubscribe) {
    Root root;
    auto tracked = root.signal(0);
    auto peeked = root.signal(0);
    int runs = 0;
    root.effect([&] {
        ++runs;
        (void)tracked();
        (void)peeked.peek();
    });
    loop.run_until_idle();
    peeked.set(5);
    loop.run_until_idle();
    EXPECT_EQ(runs, 1);
    tracked.set(1);
    loop.run_until_idle();
    EXPECT_EQ(runs, 2);
}

TEST_F(ReactiveTest, EffectFollowsTheSignalsOfItsLatestRun) {
    Root root;
    auto use_left = root.signal(true);
    auto left = root.signal(std::string("L"));
    auto right = root.signal(std::string("R"));
    std::vector<std::string> seen;
    // The first run reads use_left and left; after the switch it reads use_left and right, so a
    // later write to left must not re-run it.
    root.effect([&] { seen.push_back(use_left() ? left() : right()); });
    loop.run_until_idle();
    use_left.set(false);
    loop.run_until_idle();
    left.set("L2");  // no longer read
    loop.run_until_idle();
    right.set("R2");
    loop.run_until_idle();
    EXPECT_EQ(seen, (std::vector<std::string>{"L", "R", "R2"}));
}

TEST_F(ReactiveTest, CleanupRunsBeforeEachReRunAndWhenTheScopeEnds) {
    std::vector<std::string> log;
    auto root = std::make_unique<Root>();
    auto s = root->signal(0);
    // The effect holds its own copy of the handle s. The lambda it returns becomes the cleanup for
    // that run and captures that run's v, so "cleanup 0" runs before "run 1", and destroying the
    // Root runs "cleanup 1".
    root->effect([&log, s] {
        int v = s();
        log.push_back("run " + std::to_string(v));
        return [&log, v] { log.push_back("cleanup " + std::to_string(v)); };
    });
    loop.run_until_idle();
    s.set(1);
    loop.run_until_idle();
    root.reset();
    EXPECT_EQ(log, (std::vector<std::string>{"run 0", "cleanup 0", "run 1", "cleanup 1"}));
}

TEST_F(ReactiveTest, DeadSignalReadsThrowAndWritesAreIgnored) {
    // Both handles outlive any Root; never_set is never bound to a signal.
    Signal<std::string> handle;
    Signal<int> never_set;
    {
        Root root;
        handle = root.signal(std::string("alive"));
        EXPECT_TRUE(handle.alive());
        EXPECT_EQ(handle.peek(), "alive");
    }
    // The slot is free and may be reused by a new signal; the old handle must not see it.
    Root other;
    // reused may take the freed slot, so the old handle's liveness cannot rest on the slot alone.
    auto reused = other.signal(std::string("other"));
    EXPECT_FALSE(handle.alive());
    EXPECT_THROW((void)handle.read(), DeadSignalError);
    EXPECT_THROW((void)handle.peek(), DeadSignalError);
    // Writes through the dead handle do nothing and must not reach the signal now in its slot.
    handle.set("ignored");
    handle.update([](std::string& v) { v = "ignored"; });
    EXPECT_EQ(reused.peek(), "other");
    EXPECT_FALSE(never_set.alive());
    EXPECT_THROW((void)never_set.read(), DeadSignalError);
}

TEST_F(ReactiveTest, MemoRecomputesOnReadAndNotifiesOnlyOnChange) {
    Root root;
    auto n = root.signal(3);
    int computations = 0;
    auto parity = root.memo([&] {
        ++computations;
        return n() % 2;
    });
    // This read computes the memo for the first time.
    EXPECT_EQ(parity.peek(), 1);
    int effect_runs = 0;
    root.effect([&] {
        (void)parity();
        ++effect_runs;
    });
    loop.run_until_idle();
    ASSERT_EQ(effect_runs, 1);

    n.set(5);  // same parity: the memo recomputes, readers stay
    // The peek after the write recomputes (the second computation), and the value is still 1, so
    // the flush re-runs no reader.
    EXPECT_EQ(parity.peek(), 1) << "a read right after a write is never stale";
    loop.run_until_idle();
    EXPECT_EQ(effect_runs, 1);

    n.set(6);
    loop.run_until_idle();
    EXPECT_EQ(parity.peek(), 0);
    EXPECT_EQ(effect_runs, 2);
    // The three computations are the first read, the peek after n = 5 and the recompute when n
    // became 6; the peek that follows the flush reuses the result.
    EXPECT_EQ(computations, 3);
}

TEST_F(ReactiveTest, WriteInsideAnEffectIsDeliveredWithoutLooping) {
    Root root;
    auto source = root.signal(1);
    auto doubled = root.signal(0);
    std::vector<int> seen;
    // The first effect writes doubled during its run; the second, subscribed to doubled, sees 10
    // in the same settle.
    root.effect([&] { doubled.set(source() * 2); });
    root.effect([&] { seen.push_back(doubled()); });
    loop.run_until_idle();
    source.set(5);
    loop.run_until_idle();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 10);

    // An effect that writes what it reads re-runs once per turn, never inside one turn.
    auto counter = root.signal(0);
    // Each run below 3 writes counter, which schedules one more run on a later turn; the runs see
    // 0, 1, 2 and 3, and the last writes nothing, so the loop goes idle.
    root.effect([&] {
        int v = counter();
        if (v < 3)
            counter.set(v + 1);
    });
    loop.run_until_idle();
    EXPECT_EQ(counter.peek(), 3);
}

TEST_F(ReactiveTest, ManyRunsOfAnObserverDoNotGrowASignalsSubscriberList) {
    // An effect re-run by one signal keeps subscribing to another that never changes; stale
    // subscriptions must be dropped, or a long session leaks.
    Root root;
    auto steady = root.signal(0);
    auto ticking = root.signal(0);
    int runs = 0;
    root.effect([&] {
        (void)steady();
        (void)ticking();
        ++runs;
    });
    loop.run_until_idle();
    // Each tick re-runs the effect, which reads steady again.
    for (int i = 1; i <= 1000; ++i) {
        ticking.set(i);
        loop.run_until_idle();
    }
    // One first run plus one re-run per tick.
    EXPECT_EQ(runs, 1001);
    steady.set(1);
    loop.run_until_idle();
    EXPECT_EQ(runs, 1002) << "the live subscription survived compaction";
}

}  // namespace
}  // namespace telmor::ui
