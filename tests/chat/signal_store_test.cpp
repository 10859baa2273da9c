/*
 * Checks the signal-backed store, where each session's state lives in its own signal inside a map
 * signal. A chunk for one session re-runs only the effects reading that session, while adding a
 * session re-runs every reader of the map. The same sequence of sends, events and recovery is then
 * run on this store and the plain store, and the resulting sessions are compared.
 */
#include "chat/state/signal_store.hpp"

#include <gtest/gtest.h>

#include "base/runtime/test_ui_loop.hpp"
#include "chat/send/plan.hpp"
#include "chat/ws/dispatch.hpp"
#include "chat/ws/recovery.hpp"

namespace telmor::chat {
namespace {

// An empty type filling the handle parameter, so a connection handle can be present without a
// socket behind it.
struct FakeHandle {};
using Access = SignalStoreAccess<FakeHandle>;

class SignalStoreTest : public ::testing::Test {
  protected:
    rt::TestUiLoop loop;
    ui::Root root;
    // The store starts with no sessions, no requests and no error banner, connected and with a
    // handle present.
    Access::Signals signals{root.signal(SessionSignals{}),
                            root.signal(RequestSessions{}),
                            root.signal(std::optional<std::string>{}),
                            root.signal(true),
                            root.signal(std::optional<FakeHandle>(FakeHandle{})),
                            std::make_shared<SessionSignalOwner>()};
    Access store{signals};

    // Registers an effect that counts its runs and reads the session map and, when present, that
    // session's own signal, so it depends on both. Returns the index of the counter.
    size_t watch(const std::string& session_id) {
        const size_t index = runs.size();
        runs.push_back(0);
        // The lambda captures the index rather than a reference, because later watch calls grow
        // runs.
        root.effect([this, session_id, index] {
            ++runs[index];
            const auto& map = signals.session_states.read();
            if (auto it = map.find(session_id); it != map.end())
                (void)it->second.read();
        });
        return index;
    }
    std::vector<int> runs;
};

TEST_F(SignalStoreTest, AChunkReRunsOnlyTheReadersOfItsSession) {
    const auto rid = plan_send(store, "hot", "go", {}).turn->request_id;
    plan_send(store, "cold", "go", {});
    const size_t hot = watch("hot");
    const size_t cold = watch("cold");
    // Each effect runs once on the loop before any event arrives.
    loop.run_until_idle();
    ASSERT_EQ(runs[hot], 1);

    dispatch_event(store, event::Chunk{rid, "a"});
    dispatch_event(store, event::Chunk{rid, "b"});
    loop.run_until_idle();
    // Both chunks land before the loop runs, so the hot reader runs once more, not twice.
    EXPECT_EQ(runs[hot], 2) << "two chunks, one re-run";
    EXPECT_EQ(runs[cold], 1);

    // A new session changes the map: every reader of the map looks again.
    plan_send(store, "new", "go", {});
    loop.run_until_idle();
    EXPECT_EQ(runs[cold], 2);
}

TEST_F(SignalStoreTest, BehavesAsThePlainStore) {
    PlainChatStore plain;
    // The same steps on both stores; request ids differ, so each store keeps its own.
    auto run = [](StoreAccess& s) {
        const auto rid = plan_send(s, "s", "hello", {}).turn->request_id;
        plan_send(s, "s", "queued", {});
        dispatch_event(s, event::Chunk{rid, "partial"});
        dispatch_event(s, event::ToolStart{rid, "grep", R"({"pattern":"x"})"});
        dispatch_event(s, event::ToolEnd{rid, "grep", 4, true, "found"});
        plan_send(s, "t", "other", {});
        // Recovery followed by cleanup leaves no request mapped, and an error with an empty
        // request id goes to the banner.
        recover_stuck_streams_raw(s);
        cleanup_on_reconnect_raw(s);
        dispatch_event(s, event::Error{"", "boom"});
    };
    run(plain);
    run(store);

    // peek reads the signals without subscribing to them.
    const auto& map = signals.session_states.peek();
    ASSERT_EQ(map.size(), plain.session_states.size());
    for (const auto& [id, state] : plain.session_states) {
        SCOPED_TRACE(id);
        const SessionState& mine = map.at(id).peek();
        ASSERT_EQ(mine.messages.size(), state.messages.size());
        for (std::size_t i = 0; i < state.messages.size(); ++i) {
            EXPECT_EQ(mine.messages[i].segments, state.messages[i].segments);
            EXPECT_EQ(mine.messages[i].is_streaming, state.messages[i].is_streaming);
        }
        EXPECT_EQ(mine.status_text, state.status_text);
        EXPECT_EQ(mine.queued.size(), state.queued.size());
        EXPECT_EQ(mine.is_streaming, state.is_streaming);
    }
    EXPECT_TRUE(signals.request_sessions.peek().empty());
    EXPECT_EQ(signals.error_banner.peek(), "boom");

    // Disconnect clears both the connected flag and the handle.
    dispatch_event(store, event::Disconnected{});
    EXPECT_FALSE(signals.ws_connected.peek());
    EXPECT_FALSE(signals.ws_handle.peek().has_value());
}

}  // namespace
}  // namespace telmor::chat
