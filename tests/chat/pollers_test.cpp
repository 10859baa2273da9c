// The worktree and workflow pollers against a scripted agent on a Unix socket, cycles a few
// milliseconds apart: what each cycle asks, and what it leaves in the contexts.
#include "chat/engine/pollers.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "support/raw_server.hpp"
#include "support/temp_dir.hpp"
#include "ui/root.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::chat {
namespace {

using namespace std::chrono_literals;

// What the scripted agent answers, changed by the test between cycles; and what it was asked.
class ScriptedAgent {
  public:
    explicit ScriptedAgent(const std::string& socket)
        : server_(test::RawHttpServer::on_unix(
              socket, [this](const std::string& request) { return answer(request); })) {}

    void set(const std::string& action, std::string reply) {
        std::lock_guard lock(mutex_);
        replies_[action] = std::move(reply);
    }
    // The parameters of every request of `action`, in order.
    std::vector<Json> asked(const std::string& action) const {
        std::lock_guard lock(mutex_);
        std::vector<Json> out;
        for (const auto& [name, params] : asked_) {
            if (name == action)
                out.push_back(params);
        }
        return out;
    }

  private:
    test::RawReply answer(const std::string& request) {
        const auto body = Json::parse(request.substr(request.find("\r\n\r\n") + 4), nullptr, false);
        const std::string action = body.is_object() ? body.value("action", "") : "";
        std::lock_guard lock(mutex_);
        asked_.emplace_back(action, body.is_object() ? body.value("params", Json()) : Json());
        auto it = replies_.find(action);
        return test::http_reply(200, it != replies_.end() ? it->second : R"({"success":false})");
    }

    mutable std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::vector<std::pair<std::string, Json>> asked_;
    std::unique_ptr<test::RawHttpServer> server_;
};

class PollersTest : public ::testing::Test {
  protected:
    PollersTest() {
        client.socket = dir.path() + "/agent.sock";
        app.project_path = root.signal(OptText("/m"));
        app.active_project_id = root.signal(OptText("p1"));
        app.worktree_path = root.signal(OptText{});
        app.worktree_branch = root.signal(OptText{});
        store.sessions = root.signal(std::vector<api::ChatSession>{});
        store.workflow_contexts = root.signal(WorkflowContexts{});
        store.session_states = root.signal(SessionSignals{});
        store.session_owner = std::make_shared<SessionSignalOwner>();
    }
    ~PollersTest() override {
        if (task)
            task->cancel();
        ui.run_until([&] { return !task || task->done(); }, 10s);
    }
    // Runs until the agent was asked `action` `n` times in all.
    bool until_asked(const std::string& action, std::size_t n) {
        return ui.run_until([&] { return agent.asked(action).size() >= n; }, 20s);
    }

    test::TempDir dir;
    ui::testing::TestUi ui;
    ui::Root root;
    ScriptedAgent agent{dir.path() + "/agent.sock"};
    api::AgentClient client;
    AppContext app;
    ChatStore store;
    std::optional<rt::TaskHandle> task;
    const PollTiming fast{5ms, 5ms};

    // Runs the loop until the workflow poller waits for a turn to start, then until ten cycles
    // pass with nothing posted. Quiet alone was not enough on a loaded machine: the answer to a
    // request still in flight, or the last cycle's timer, could come after the quiet and be
    // counted against the time that followed.
    void run_until_quiet() {
        auto& loop = ui.loop();
        ASSERT_TRUE(ui.run_until([&] { return store.session_owner->workflow_wake.awaited(); }, 20s))
            << "the poller never waited for a turn";
        for (int i = 0; i < 200; ++i) {
            const auto before = loop.posts();
            loop.run_for(10 * fast.workflow);
            if (loop.posts() == before)
                return;
        }
        ADD_FAILURE() << "the poller never went quiet";
    }
};

TEST_F(PollersTest, WorktreeProbedOncePerSessionBranchRefreshedResetOnAProjectSwitch) {
    agent.set(
        "telmor.project.show",
        R"({"success":true,"data":{"repositories":[{"main_checkout":"/m","project_root":"app"}]}})");
    agent.set("work.session.check_active",
              R"({"success":true,"data":{"active":true,"session_id":"w1"}})");
    agent.set("fs.tree", R"({"success":false,"error":"not found"})");
    task = rt::spawn(ui.loop().executor(), run_worktree_poller(client, app, fast));

    // A missing worktree: probed once, however many cycles follow.
    ASSERT_TRUE(until_asked("work.session.check_active", 4));
    EXPECT_EQ(agent.asked("fs.tree"),
              (std::vector<Json>{{{"path", "/m/.worktrees/w1/app"}, {"depth", 1}}}));
    EXPECT_EQ(agent.asked("telmor.project.show"), (std::vector<Json>{{{"project", "p1"}}}));
    EXPECT_EQ(app.worktree_path.peek(), std::nullopt);

    // Another work session whose worktree exists: published, its branch refreshed every cycle.
    agent.set("fs.tree", R"({"success":true,"data":{}})");
    agent.set("git.status", R"({"success":true,"data":{"branch":"b1"}})");
    agent.set("work.session.check_active",
              R"({"success":true,"data":{"active":true,"session_id":"w2"}})");
    ASSERT_TRUE(ui.run_until([&] { return app.worktree_branch.peek() == OptText("b1"); }, 20s));
    EXPECT_EQ(app.worktree_path.peek(), OptText("/m/.worktrees/w2/app"));
    agent.set("git.status", R"({"success":true,"data":{"branch":"b2"}})");
    ASSERT_TRUE(ui.run_until([&] { return app.worktree_branch.peek() == OptText("b2"); }, 20s));
    EXPECT_EQ(agent.asked("git.status").back(), (Json{{"cwd", "/m/.worktrees/w2/app"}}));

    // A project switch looks the repository up again (once).
    app.active_project_id.set(OptText("p2"));
    ASSERT_TRUE(until_asked("telmor.project.show", 2));
    const auto checks = agent.asked("work.session.check_active").size();
    ASSERT_TRUE(until_asked("work.session.check_active", checks + 3));
    EXPECT_EQ(agent.asked("telmor.project.show"),
              (std::vector<Json>{{{"project", "p1"}}, {{"project", "p2"}}}));
}

TEST_F(PollersTest, WorkflowContextsAreAskedOnlyForStreamingSessionsInListOrder) {
    auto session = [](const char* id) {
        return api::ChatSession{id, std::nullopt, "m", std::nullopt, std::nullopt, "", ""};
    };
    store.sessions.set({session("c"), session("b"), session("a"), session("d")});
    for (const char* id : {"a", "b", "c"}) {
        store.session_signal(id).update(
            [&](SessionState& s) { s.is_streaming = std::string(id) != "b"; });
    }
    WorkflowContexts kept;
    kept.insert_or_assign("42-c", WorkflowContext{});
    store.workflow_contexts.set(kept);
    agent.set("chat.context", R"({"success":true,"data":{}})");
    task = rt::spawn(ui.loop().executor(), run_workflow_poller(client, "42", store, fast));
    ASSERT_TRUE(until_asked("chat.context", 6));
    const auto asked = agent.asked("chat.context");
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(asked[i], (Json{{"session_id", i % 2 == 0 ? "c" : "a"}})) << i;
    std::vector<std::string> keys;
    for (const auto& [key, context] : store.workflow_contexts.peek())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"42-a", "42-c"}));
}

// Cycles that would ask nothing cost the UI thread nothing: with no listed session streaming the
// poller waits for a turn to start instead of waking every cycle, and a turn that starts is asked
// for on the next cycle.
TEST_F(PollersTest, WorkflowPollerSleepsWithoutWakingUntilATurnStarts) {
    store.sessions.set(
        {api::ChatSession{"a", std::nullopt, "m", std::nullopt, std::nullopt, "", ""}});
    agent.set("chat.context", R"({"success":true,"data":{}})");
    task = rt::spawn(ui.loop().executor(), run_workflow_poller(client, "42", store, fast));
    auto& loop = ui.loop();
    run_until_quiet();

    // Forty cycles' time with nothing streaming: no hop to the UI thread, nothing asked.
    auto posts = loop.posts();
    loop.run_for(40 * fast.workflow);
    EXPECT_EQ(loop.posts() - posts, 0u);
    EXPECT_TRUE(agent.asked("chat.context").empty());

    // A session that is not listed starts a turn: the poller looks, finds nothing to ask.
    auto access = store.access();
    access.edit_or_create_session("x", [](SessionState& s) { s.is_streaming = true; });
    loop.run_for(4 * fast.workflow);
    EXPECT_TRUE(agent.asked("chat.context").empty());

    // The listed session's turn: asked every cycle while it runs.
    access.edit_or_create_session("a", [](SessionState& s) { s.is_streaming = true; });
    ASSERT_TRUE(until_asked("chat.context", 3));
    EXPECT_EQ(agent.asked("chat.context").front(), (Json{{"session_id", "a"}}));

    // Its end: quiet again.
    access.edit_session("a", [](SessionState& s) { s.is_streaming = false; });
    run_until_quiet();
    const auto asked = agent.asked("chat.context").size();
    posts = loop.posts();
    loop.run_for(40 * fast.workflow);
    EXPECT_EQ(loop.posts() - posts, 0u);
    EXPECT_EQ(agent.asked("chat.context").size(), asked);
}

}  // namespace
}  // namespace telmor::chat
