/*
 * Checks a bounded Channel shared by coroutine tasks on a TestUiLoop and by plain threads. A full
 * channel holds senders back and an empty one holds receivers. After close, queued items still
 * drain, receives then end with an empty optional, and sends give false. Tasks spawned on
 * loop.executor() run only while the test drives the loop with run_until_idle or run_until, so the
 * checks between those calls see where each task stopped. receive_until gives a variant: index 0
 * holds the optional item, where empty means the end, and index 1 means the deadline came first.
 */
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <variant>

#include "base/runtime/channel.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"

namespace telmor::rt {
namespace {

using namespace std::chrono_literals;

// With capacity 2 and five items, the producer gets 0 and 1 in and then waits on the third send.
// The consumer's receives free room, and the producer resumes until all five arrive in order.
TEST(Channel, FullChannelHoldsTheSenderBack) {
    TestUiLoop loop;
    Channel<int> channel(2);
    int sent = 0;
    auto producer = spawn(loop.executor(), [&]() -> Task<void> {
        for (int i = 0; i < 5; ++i) {
            // A false result means the channel was closed. This channel never is, so the producer
            // always ends after five sends.
            if (!co_await channel.send(i))
                co_return;
            ++sent;
        }
    });
    // Draining the loop lets the producer run until it parks on the third send, so exactly two
    // items are queued.
    loop.run_until_idle();
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(channel.size(), 2u);

    std::vector<int> received;
    auto consumer = spawn(loop.executor(), [&]() -> Task<void> {
        // The receive loop only ends on close, which never happens here. So the wait below counts
        // items rather than waiting for the consumer to finish.
        while (auto v = co_await channel.receive())
            received.push_back(*v);
    });
    ASSERT_TRUE(loop.run_until([&] { return received.size() == 5; }));
    EXPECT_EQ(received, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(sent, 5);
}

TEST(Channel, CloseKeepsQueuedItemsForReceiversAndRefusesSends) {
    TestUiLoop loop;
    Channel<std::string> channel(4);
    for (const char* s : {"a", "b", "c"}) {
        std::string v = s;
        ASSERT_TRUE(channel.try_send(v));
    }
    channel.close();
    std::string late = "late";
    // A refused try_send leaves its argument as it was, which the next check proves by reading the
    // string back.
    EXPECT_FALSE(channel.try_send(late));
    EXPECT_EQ(late, "late");

    std::vector<std::string> received;
    bool ended = false;
    std::optional<bool> send_after_close;
    auto task = spawn(loop.executor(), [&]() -> Task<void> {
        while (auto v = co_await channel.receive())
            received.push_back(*v);
        ended = true;
        // A send after close resolves to false at once rather than waiting for room that will
        // never come.
        send_after_close = co_await channel.send("x");
    });
    ASSERT_TRUE(loop.run_until([&] { return send_after_close.has_value(); }));
    EXPECT_EQ(received, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ended);
    EXPECT_FALSE(*send_after_close);
}

TEST(Channel, CloseWakesWaitingSendersAndReceivers) {
    TestUiLoop loop;
    Channel<int> full(1);
    int one = 1;
    ASSERT_TRUE(full.try_send(one));
    Channel<int> empty(1);
    std::optional<bool> send_result;
    bool receive_ended = false;
    auto sender =
        spawn(loop.executor(), [&]() -> Task<void> { send_result = co_await full.send(2); });
    auto receiver = spawn(loop.executor(), [&]() -> Task<void> {
        receive_ended = !(co_await empty.receive()).has_value();
    });
    // Both tasks are now parked, one on a full channel and one on an empty one. An unset
    // send_result shows the sender has not resumed.
    loop.run_until_idle();
    EXPECT_FALSE(send_result);
    full.close();
    empty.close();
    // Closing each channel resumes its waiter: the send resolves to false and the receive to an
    // empty optional.
    ASSERT_TRUE(loop.run_until([&] { return send_result.has_value() && receive_ended; }));
    EXPECT_FALSE(*send_result);
}

// blocking_send stalls the plain thread while the single slot is taken. max_seen never exceeds 1,
// so the queue never grew past its capacity.
TEST(Channel, PlainThreadProducerIsThrottledByATaskConsumer) {
    TestUiLoop loop;
    Channel<int> channel(1);
    constexpr int count = 2000;
    std::thread producer([&] {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(channel.blocking_send(i));
        channel.close();
    });
    long long sum = 0;
    int received = 0;
    bool ended = false;
    size_t max_seen = 0;
    auto consumer = spawn(loop.executor(), [&]() -> Task<void> {
        while (auto v = co_await channel.receive()) {
            sum += *v;
            ++received;
            max_seen = std::max(max_seen, channel.size());
        }
        ended = true;
    });
    ASSERT_TRUE(loop.run_until([&] { return ended; }, 20s));
    producer.join();
    EXPECT_EQ(received, count);
    // The values are 0 to 1999, so their sum is 2000 × 1999 / 2 = 1,999,000.
    EXPECT_EQ(sum, static_cast<long long>(count) * (count - 1) / 2);
    EXPECT_LE(max_seen, 1u);
}

// A producer that fills the queue as the chat reader does (try first, wait when full) is held
// back until half the queue is taken, not resumed for every item: on another thread each
// resumption is a wake-up.
TEST(Channel, AHeldBackSenderWaitsForHalfTheQueueToDrain) {
    TestUiLoop loop;
    constexpr size_t capacity = 8;
    constexpr int count = 100;
    Channel<int> channel(capacity);
    int waits = 0;
    auto producer = spawn(loop.executor(), [&]() -> Task<void> {
        for (int i = 0; i < count; ++i) {
            int v = i;
            // try_send is tried first; if it fails, v is still intact and goes to the waiting
            // send.
            if (channel.try_send(v))
                continue;
            ++waits;
            if (!co_await channel.send(v))
                co_return;
        }
        channel.close();
    });
    std::vector<int> received;
    auto consumer = spawn(loop.executor(), [&]() -> Task<void> {
        while (auto v = co_await channel.receive())
            received.push_back(*v);
    });
    ASSERT_TRUE(loop.run_until([&] { return consumer.done(); }, 5s));
    ASSERT_EQ(received.size(), static_cast<size_t>(count));
    for (size_t i = 0; i < received.size(); ++i)
        ASSERT_EQ(received[i], static_cast<int>(i));
    EXPECT_GE(waits, 1);
    // With capacity 8 a resumed sender gets at least 4 slots, so 100 items allow at most 100 / 4 +
    // 1 = 26 waits.
    EXPECT_LE(waits, count / static_cast<int>(capacity / 2) + 1);
}

// Several plain threads held back by a full queue all go on after it drains, none lost or
// left waiting.
TEST(Channel, HeldBackPlainThreadSendersAllGetIn) {
    // Four threads send 500 values each, and every value in 0 to 1999 occurs once. The consumer
    // stops by count because nothing closes the channel.
    TestUiLoop loop;
    Channel<int> channel(4);
    constexpr int threads = 4;
    constexpr int each = 500;
    std::vector<std::thread> producers;
    for (int t = 0; t < threads; ++t) {
        producers.emplace_back([&, t] {
            for (int i = 0; i < each; ++i)
                ASSERT_TRUE(channel.blocking_send(t * each + i));
        });
    }
    long long sum = 0;
    int received = 0;
    auto consumer = spawn(loop.executor(), [&]() -> Task<void> {
        while (received < threads * each) {
            auto v = co_await channel.receive();
            if (!v)
                co_return;
            sum += *v;
            ++received;
        }
    });
    ASSERT_TRUE(loop.run_until([&] { return consumer.done(); }, 20s));
    for (auto& p : producers)
        p.join();
    constexpr long long n = threads * each;
    EXPECT_EQ(received, n);
    // n = 2000, so the expected sum is 2000 × 1999 / 2. A lost or duplicated value would change
    // either the count or the sum.
    EXPECT_EQ(sum, n * (n - 1) / 2);
}

// A task cancelled while waiting on receive is torn down rather than resumed with an error. So
// even catch (...) never runs the line after it.
TEST(Channel, CancelledReceiveIsTornDownAndLeavesTheItemForTheNextReceiver) {
    TestUiLoop loop;
    Channel<int> channel(1);
    bool resumed = false;
    auto first = spawn(loop.executor(), [&]() -> Task<void> {
        try {
            co_await channel.receive();
        } catch (...) {
        }
        resumed = true;  // an owner that cancelled must never see its task run again
    });
    loop.run_until_idle();
    first.cancel();
    ASSERT_TRUE(loop.run_until([&] { return first.done(); }, 2s));
    EXPECT_FALSE(resumed);
    int v = 42;
    // The item sent after the cancel is still there for try_receive, so the cancelled waiter left
    // nothing behind that takes it.
    ASSERT_TRUE(channel.try_send(v));
    EXPECT_EQ(channel.try_receive(), 42);
}

// This runs on the test thread with no loop. timed_out is an out-parameter that tells a timeout
// apart from a received item.
TEST(Channel, BlockingReceiveForTimesOut) {
    Channel<int> channel(1);
    bool timed_out = false;
    EXPECT_FALSE(channel.blocking_receive_for(5ms, timed_out));
    EXPECT_TRUE(timed_out);
    int v = 3;
    channel.try_send(v);
    EXPECT_EQ(channel.blocking_receive_for(5ms, timed_out), 3);
    EXPECT_FALSE(timed_out);
}

TEST(ChannelReceiveUntil, SettlesItemEndAndDeadline) {
    struct Case {
        const char* name;
        bool queued;
        bool closed;
        std::chrono::milliseconds deadline;  // from now
        int expect;                          // 0: item, 1: end, 2: deadline
    };
    const Case cases[] = {
        {"item beats a past deadline", true, false, -5ms, 0},
        {"item beats a future deadline", true, false, 50ms, 0},
        {"queued item is still taken after close", true, true, -5ms, 0},
        {"closed and drained is the end", false, true, 50ms, 1},
        {"past deadline, nothing queued", false, false, -5ms, 2},
        {"deadline passes while waiting", false, false, 5ms, 2},
    };
    // Each case gets a fresh loop and channel, so no state passes between cases.
    for (const auto& c : cases) {
        TestUiLoop loop;
        Channel<int> channel(2);
        if (c.queued) {
            int v = 9;
            channel.try_send(v);
        }
        if (c.closed)
            channel.close();
        std::optional<int> got;
        auto handle = spawn(loop.executor(), [&]() -> Task<void> {
            auto receipt =
                co_await channel.receive_until(std::chrono::steady_clock::now() + c.deadline);
            // Index 1 is the deadline. In index 0 a present item maps to 0, and an empty optional,
            // meaning closed and drained, maps to 1.
            if (receipt.index() == 1)
                got = 2;
            else
                got = std::get<0>(receipt) ? 0 : 1;
        });
        ASSERT_TRUE(loop.run_until([&] { return handle.done(); }, 5s)) << c.name;
        EXPECT_EQ(got, c.expect) << c.name;
    }
}

TEST(ChannelReceiveUntil, ATimedOutWaitLeavesNothingBehind) {
    TestUiLoop loop;
    Channel<int> channel(1);
    std::vector<int> got;
    int deadlines = 0;
    auto handle = spawn(loop.executor(), [&]() -> Task<void> {
        // The 2 ms wait expires with nothing sent. The second wait must still get the later item,
        // so the expired wait took nothing and left nothing waiting.
        auto first = co_await channel.receive_until(std::chrono::steady_clock::now() + 2ms);
        if (first.index() == 1)
            ++deadlines;
        auto second = co_await channel.receive_until(std::chrono::steady_clock::now() + 10s);
        if (second.index() == 0 && std::get<0>(second))
            got.push_back(*std::get<0>(second));
    });
    ASSERT_TRUE(loop.run_until([&] { return deadlines == 1; }, 5s));
    int v = 5;
    ASSERT_TRUE(channel.try_send(v));
    ASSERT_TRUE(loop.run_until([&] { return handle.done(); }, 5s));
    EXPECT_EQ(got, std::vector<int>{5});
}

// Items arrive from a plain thread while the consumer's deadlines keep expiring: every item
// arrives exactly once and in order, however the races fall.
TEST(ChannelReceiveUntil, NoItemIsLostToADeadlineUnderStress) {
    // Forty thousand items go through a 256-slot channel while each receive gets a deadline of
    // only 0 to 59 microseconds.
    TestUiLoop loop;
    constexpr int count = 40000;
    Channel<int> channel(256);
    std::thread producer([&] {
        std::mt19937 random(7);
        for (int i = 0; i < count; ++i) {
            channel.blocking_send(i);
            if (random() % 64 == 0)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 200));
            // A producer faster than the consumer keeps the channel full, and then no deadline
            // ever comes first: now and then it waits for the channel to empty and pauses past
            // the longest deadline, so some deadlines race the items however fast this machine is.
            if (i % 1000 == 999) {
                // Spinning until the consumer has emptied the channel, then sleeping 300
                // microseconds, outlasts the longest 59-microsecond deadline.
                while (channel.size() > 0)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        channel.close();
    });
    std::vector<int> received;
    received.reserve(count);
    int deadlines = 0;
    bool ended = false;
    auto consumer = spawn(loop.executor(), [&]() -> Task<void> {
        std::mt19937 random(11);
        for (;;) {
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::microseconds(random() % 60);
            auto receipt = co_await channel.receive_until(deadline);
            if (receipt.index() == 1) {
                ++deadlines;
                continue;
            }
            auto& item = std::get<0>(receipt);
            if (!item)
                break;
            received.push_back(*item);
        }
        ended = true;
    });
    const bool done = loop.run_until([&] { return ended; }, 120s);
    // The producer is joined before the ASSERT. A failed ASSERT returns from the test, and
    // destroying a joinable std::thread would call std::terminate.
    producer.join();
    ASSERT_TRUE(done);
    ASSERT_EQ(received.size(), static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        ASSERT_EQ(received[static_cast<size_t>(i)], i) << "out of order or lost at " << i;
    EXPECT_GT(deadlines, 0) << "the deadlines never raced the items";
}

}  // namespace
}  // namespace telmor::rt
