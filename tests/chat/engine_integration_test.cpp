// The chat engine against the dev agent under a temporary HOME: boot, a streamed turn,
// cancelling, queueing, and recovery after the agent went away and came back.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "api/local_agent.hpp"
#include "chat/engine/provider.hpp"
#include "chat/send/send_message.hpp"
#include "chat/state/contexts.hpp"
#include "support/agent_test.hpp"
#include "support/dev_agent.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/hooks.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::chat {
namespace {

using namespace std::chrono_literals;

struct Contexts {
    std::optional<AppContext> app;
    std::optional<ChatStore> store;
};
Contexts captured;
LoopTiming engine_timing;

ui::Element Engine() {
    provide_chat(engine_timing);
    captured.app = ui::use_context<AppContext>();
    captured.store = ui::use_context<ChatStore>();
    return ui::div();
}

class EngineIntegrationTest : public test::AgentTest {
  protected:
    EngineIntegrationTest() : AgentTest({"--chunk-delay", "2"}) {}
    void SetUpWithAgent() override {
        no_url.emplace("TELMOR_AGENT_URL", nullptr);
        captured = {};
        ui.mount(ui::component(Engine));
    }
    void TearDown() override {
        ui.unmount();
        captured = {};  // the handles must not outlive the signals' runtime
        engine_timing = {};
    }

    AppContext& app() { return *captured.app; }
    ChatStore& store() { return *captured.store; }
    const SessionState* session(const std::string& id) {
        const auto& map = store().session_states.peek();
        auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second.peek();
    }
    bool wait(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
        return ui.run_until(done, limit);
    }
    bool idle(const std::string& id) {
        const auto* s = session(id);
        return s && !s->is_streaming && s->status_text.empty();
    }
    void send(const std::string& id, const std::string& text) {
        send_message(store(), app(), id, text, {}, store().sessions);
    }

    std::optional<test::ScopedEnv> no_url;
    ui::testing::TestUi ui;
};

TEST_F(EngineIntegrationTest, BootTurnsCancelQueueAndReconnect) {
    // Boot finds the running agent, loads its data and connects.
    ASSERT_TRUE(wait([&] { return !app().starting.peek() && store().ws_connected.peek(); }));
    EXPECT_EQ(app().client.peek().socket, agent->socket_path());
    ASSERT_FALSE(app().projects.peek().empty());
    EXPECT_TRUE(app().active_project_id.peek().has_value());
    EXPECT_TRUE(app().project_path.peek().has_value());
    EXPECT_EQ(store().error_banner.peek(), std::nullopt);

    // A default turn streams text and tool calls into the store, then ends.
    store().sessions.update([](std::vector<api::ChatSession>& list) {
        list.push_back(api::ChatSession{"s-int", std::nullopt, "claude-sonnet-4-20250514",
                                        std::nullopt, std::nullopt, "", ""});
    });
    send("s-int", "hello");
    ASSERT_TRUE(wait([&] { return idle("s-int"); }));
    {
        const auto& messages = session("s-int")->messages;
        ASSERT_EQ(messages.size(), 2u);
        const UiMessage& answer = messages.back();
        EXPECT_EQ(answer.role, "assistant");
        EXPECT_TRUE(answer.duration_ms.has_value());
        int texts = 0, tools = 0;
        for (const auto& seg : answer.segments) {
            if (std::holds_alternative<TextSegment>(seg))
                ++texts;
            if (const auto* call = std::get_if<ToolCallSegment>(&seg)) {
                ++tools;
                EXPECT_EQ(call->status, ToolCallStatus::Done);
            }
        }
        EXPECT_GT(texts, 0);
        EXPECT_EQ(tools, 2);
    }
    // The first message named the session.
    ASSERT_TRUE(wait([&] {
        for (const auto& s : store().sessions.peek()) {
            if (s.id == "s-int")
                return s.title == std::optional<std::string>("hello");
        }
        return false;
    }));

    // Cancel a turn that waits for it: "Cancelled" at once, cleared when the agent's done comes.
    agent->control("POST", "/control/ws/turns", Json{{"chunks", 2}, {"end", "stall"}});
    send("s-int", "stall please");
    ASSERT_TRUE(wait([&] { return session("s-int")->status_text == "Generating..."; }));
    cancel_stream(store(), "s-int");
    EXPECT_EQ(session("s-int")->status_text, "Cancelled");
    ASSERT_TRUE(wait([&] { return store().request_sessions.peek().empty() && idle("s-int"); }));

    // Queueing: the second text waits for the first turn, then is sent by itself.
    agent->control("POST", "/control/ws/turns",
                   Json{{"chunks", 3}, {"delay_ms", 50}, {"times", 2}});
    const auto before = session("s-int")->messages.size();
    send("s-int", "first");
    send("s-int", "second");
    EXPECT_EQ(session("s-int")->status_text, "Thinking... (1 queued)");
    ASSERT_TRUE(wait([&] {
        return idle("s-int") && session("s-int")->queued.empty() &&
               session("s-int")->messages.size() == before + 4;
    }));
    EXPECT_EQ(store().error_banner.peek(), std::nullopt);

    // The agent goes away with a turn running and a text queued: the turn ends "Disconnected",
    // the queued text goes back into the draft, and the banner says so. While the agent is away
    // the banner says the loop is reconnecting; when it is back the loop reconnects, clears the
    // banner and reloads the data.
    agent->control("POST", "/control/ws/turns", Json{{"chunks", 1}, {"end", "stall"}});
    send("s-int", "interrupted");
    ASSERT_TRUE(wait([&] { return session("s-int")->status_text == "Generating..."; }));
    send("s-int", "queued meanwhile");
    const auto shown = session("s-int")->messages.size();
    store().sessions.set({});
    agent->control("POST", "/control/listeners", Json{{"listening", false}, {"drop", true}});
    ASSERT_TRUE(wait([&] { return !store().ws_connected.peek(); }));
    ASSERT_TRUE(wait([&] { return session("s-int")->status_text == "Disconnected"; }));
    EXPECT_FALSE(session("s-int")->messages.back().is_streaming);
    EXPECT_EQ(session("s-int")->draft, "queued meanwhile");
    EXPECT_EQ(session("s-int")->messages.size(), shown - 1);
    EXPECT_EQ(store().error_banner.peek(),
              std::optional<std::string>(
                  "Disconnected. 1 queued message(s) were moved back to the draft."));
    ASSERT_TRUE(wait([&] { return store().error_banner.peek() == "Reconnecting to agent..."; }));
    agent->control("POST", "/control/listeners", Json{{"listening", true}});
    ASSERT_TRUE(wait([&] { return store().ws_connected.peek(); }, 30s));
    ASSERT_TRUE(wait([&] { return !store().error_banner.peek().has_value(); }));
    ASSERT_TRUE(wait([&] { return !store().sessions.peek().empty(); }, 30s))
        << "no reload after reconnecting";
    EXPECT_TRUE(store().request_sessions.peek().empty());
}

// The agent the client uses is killed: the client starts it again the way it does at boot (the
// dev agent stands in as the installed agent) and reconnects to it.
TEST_F(EngineIntegrationTest, AKilledLocalAgentIsStartedAgainAndReconnected) {
    const auto launcher = std::filesystem::path(agent->home()) / ".telmor/bin/telmor-nightly";
    std::filesystem::create_directories(launcher.parent_path());
    {
        std::ofstream out(launcher);
        out << "#!/bin/sh\nexec node '" << TELMOR_SOURCE_DIR
            << "/tools/dev-agent/bin/telmor' \"$@\"\n";
    }
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    ASSERT_TRUE(wait([&] { return !app().starting.peek() && store().ws_connected.peek(); }));

    test::LogCapture logs;
    const auto killed = agent->info().at("pid").get<pid_t>();
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    ASSERT_TRUE(wait([&] { return !store().ws_connected.peek(); }));
    ASSERT_TRUE(wait([&] { return store().ws_connected.peek(); }, 90s))
        << "never reconnected; banner: " << store().error_banner.peek().value_or("");
    const auto started = api::socket_owner(agent->socket_path());
    // Stopped when the test ends, whatever it found.
    struct Stop {
        std::optional<pid_t> pid;
        ~Stop() {
            if (pid && *pid > 0)
                ::kill(*pid, SIGTERM);
            api::set_own_agent(std::nullopt);
        }
    } stop{started};
    ASSERT_TRUE(started && *started > 0);
    EXPECT_NE(*started, killed);
    // As at boot. (On a loaded machine the agent may take longer than ensure_server waits; the
    // loop then finds it on its socket at the next attempt, so "Server ready" is not required.)
    EXPECT_TRUE(logs.contains("[BOOT] Step 1: ensure_server()"));
    EXPECT_TRUE(logs.contains("[ENSURE-SERVER] Spawned server process"));
    EXPECT_EQ(app().client.peek().socket, agent->socket_path());
    // The reconnect reloads the data from the new agent.
    ASSERT_TRUE(wait([&] { return logs.contains("[RECOVERY] Data reload complete"); }, 30s));
    EXPECT_FALSE(store().error_banner.peek().has_value());
}

// A heartbeat that falls due every millisecond while a long turn streams as fast as the socket
// takes it: every chunk and the done reach the store (a tick must never win over an event the
// loop had already taken).
class HeartbeatRaceTest : public EngineIntegrationTest {
  protected:
    void SetUpWithAgent() override {
        engine_timing.heartbeat = 1ms;
        engine_timing.stale_after_pings = 1000000;  // pongs may lag on a busy machine
        EngineIntegrationTest::SetUpWithAgent();
    }
};

TEST_F(HeartbeatRaceTest, NoStreamedEventIsLostToATick) {
    ASSERT_TRUE(wait([&] { return !app().starting.peek() && store().ws_connected.peek(); }));
    store().sessions.update([](std::vector<api::ChatSession>& list) {
        list.push_back(api::ChatSession{"s-race", std::nullopt, "claude-sonnet-4-20250514",
                                        std::nullopt, std::nullopt, "", ""});
    });
    constexpr int turns = 4;
    constexpr int chunks = 3000;
    agent->control("POST", "/control/ws/turns",
                   Json{{"chunks", chunks}, {"chunk_text", "ab"}, {"times", turns}});
    for (int turn = 0; turn < turns; ++turn) {
        send("s-race", "turn " + std::to_string(turn));
        ASSERT_TRUE(wait([&] { return idle("s-race"); }, 60s)) << "turn " << turn << " never ended";
        const UiMessage& answer = session("s-race")->messages.back();
        std::size_t text = 0;
        for (const auto& seg : answer.segments) {
            if (const auto* t = std::get_if<TextSegment>(&seg))
                text += t->text.size();
        }
        ASSERT_EQ(text, static_cast<std::size_t>(chunks) * 2) << "turn " << turn << " lost chunks";
    }
}

}  // namespace
}  // namespace telmor::chat
