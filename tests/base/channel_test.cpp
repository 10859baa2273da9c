#include <gtest/gtest.h>

#include <thread>

#include "base/runtime/channel.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"

namespace telmor::rt {
namespace {

using namespace std::chrono_literals;

TEST(Channel, FullChannelHoldsTheSenderBack) {
    TestUiLoop loop;
    Channel<int> channel(2);
    int sent = 0;
    auto producer = spawn(loop.executor(), [&]() -> Task<void> {
        for (int i = 0; i < 5; ++i) {
            if (!co_await channel.send(i)) co_return;
            ++sent;
        }
    });
    loop.run_until_idle();
    EXPECT_EQ(sent, 2);
    EXPECT_EQ(channel.size(), 2u);

    std::vector<int> received;
    auto consumer = spawn(loop.executor(), [&]() -> Task<void> {
        while (auto v = co_await channel.receive()) received.push_back(*v);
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
    EXPECT_FALSE(channel.try_send(late));
    EXPECT_EQ(late, "late");

    std::vector<std::string> received;
    bool ended = false;
    std::optional<bool> send_after_close;
    auto task = spawn(loop.executor(), [&]() -> Task<void> {
        while (auto v = co_await channel.receive()) received.push_back(*v);
        ended = true;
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
    auto sender = spawn(loop.executor(), [&]() -> Task<void> { send_result = co_await full.send(2); });
    auto receiver = spawn(loop.executor(), [&]() -> Task<void> {
        receive_ended = !(co_await empty.receive()).has_value();
    });
    loop.run_until_idle();
    EXPECT_FALSE(send_result);
    full.close();
    empty.close();
    ASSERT_TRUE(loop.run_until([&] { return send_result.has_value() && receive_ended; }));
    EXPECT_FALSE(*send_result);
}

TEST(Channel, PlainThreadProducerIsThrottledByATaskConsumer) {
    TestUiLoop loop;
    Channel<int> channel(1);
    constexpr int count = 2000;
    std::thread producer([&] {
        for (int i = 0; i < count; ++i) ASSERT_TRUE(channel.blocking_send(i));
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
    EXPECT_EQ(sum, static_cast<long long>(count) * (count - 1) / 2);
    EXPECT_LE(max_seen, 1u);
}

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
    ASSERT_TRUE(channel.try_send(v));
    EXPECT_EQ(channel.try_receive(), 42);
}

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

}  // namespace
}  // namespace telmor::rt
