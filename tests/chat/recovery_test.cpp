/*
 * Checks recovery after a lost connection. Streaming sessions end with a Disconnected status and
 * their queued texts go back into the draft ahead of any typed text. Idle sessions stay untouched,
 * and a later reconnect cleanup empties the request-to-session map.
 */
#include "chat/ws/recovery.hpp"

#include <gtest/gtest.h>

#include "chat/send/plan.hpp"

namespace telmor::chat {
namespace {

TEST(RecoveryTest, DisconnectEndsStreamingTurnsOnly) {
    PlainChatStore store;
    // The first send starts a turn, and the two sends that follow while it streams are queued.
    plan_send(store, "streaming", "hi", {});
    plan_send(store, "streaming", "q1", {});
    plan_send(store, "streaming", "q2", {});
    plan_send(store, "idle", "hi", {});
    // Cancelling the idle session's turn leaves it not streaming, so recovery must leave it
    // exactly as captured on the next line.
    plan_cancel(store, "idle");
    const SessionState idle_before = store.session_states.at("idle");

    EXPECT_EQ(recover_stuck_streams_raw(store), 2u);
    const SessionState& s = store.session_states.at("streaming");
    EXPECT_FALSE(s.is_streaming);
    EXPECT_EQ(s.status_text, "Disconnected");
    EXPECT_TRUE(s.queued.empty());
    // The queued texts were never sent: back in the draft in order, gone from the timeline.
    EXPECT_EQ(s.draft, "q1\n\nq2");
    // Only the user message and the assistant reply remain, and the reply is closed with a
    // duration set.
    ASSERT_EQ(s.messages.size(), 2u);
    EXPECT_EQ(s.messages.front().role, "user");
    EXPECT_FALSE(s.messages.back().is_streaming);
    EXPECT_TRUE(s.messages.back().duration_ms.has_value());
    EXPECT_EQ(store.session_states.at("idle"), idle_before);

    // Recovery keeps both request ids mapped, and only the reconnect cleanup drops them.
    EXPECT_EQ(store.request_sessions.size(), 2u);
    cleanup_on_reconnect_raw(store);
    EXPECT_TRUE(store.request_sessions.empty());
}

TEST(RecoveryTest, ReturnedTextsComeBeforeWhatIsTypedInTheDraft) {
    PlainChatStore store;
    plan_send(store, "s", "hi", {});
    plan_send(store, "s", "first", {});
    plan_send(store, "s", "second", {});
    plan_send(store, "other", "hi", {});
    store.session_states.at("s").draft = "typing";
    EXPECT_EQ(recover_stuck_streams_raw(store), 2u);
    EXPECT_EQ(store.session_states.at("s").draft, "first\n\nsecond\n\ntyping");
    EXPECT_EQ(store.session_states.at("other").draft, "");  // nothing queued there
}

}  // namespace
}  // namespace telmor::chat
