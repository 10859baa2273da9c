// The initial load's choice of agent: a remote agent stored in the preferences is used unless
// the environment names one, by the same rule the client's start-up reads it with.
#include "chat/engine/initial_load.hpp"

#include <gtest/gtest.h>

#include "support/raw_server.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/root.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::chat {
namespace {

struct Contexts {
    AppContext app;
    ChatStore store;
};

Contexts make_contexts(ui::Root& root) {
    Contexts c;
    c.store.sessions = root.signal(std::vector<api::ChatSession>{});
    c.store.active_session = root.signal(OptText{});
    c.store.ws_connected = root.signal(false);
    c.store.error_banner = root.signal(OptText{});
    c.store.workflow_contexts = root.signal(WorkflowContexts{});
    c.store.session_states = root.signal(SessionSignals{});
    c.store.request_sessions = root.signal(RequestSessions{});
    c.store.ws_handle = root.signal(std::optional<api::WsHandle>{});
    c.app.client = root.signal(api::AgentClient{});
    c.app.active_project_id = root.signal(OptText{});
    c.app.active_project_name = root.signal(std::string{});
    c.app.project_path = root.signal(OptText{});
    c.app.projects = root.signal(std::vector<ProjectInfo>{});
    c.app.overlay = root.signal(std::optional<OverlayView>{});
    c.app.worktree_path = root.signal(OptText{});
    c.app.worktree_branch = root.signal(OptText{});
    c.app.use_worktree = root.signal(true);
    c.app.node_name = root.signal(std::string("Local"));
    c.app.node_error = root.signal(OptText{});
    c.app.backend_api_key = root.signal(OptText{});
    c.app.backend_user_name = root.signal(OptText{});
    c.app.sidebar_mode = root.signal(SidebarMode::Chats);
    c.app.roles = root.signal(std::vector<std::string>{});
    c.app.backend_env = root.signal(std::string("local"));
    c.app.onboarding_completed = root.signal(false);
    c.app.starting = root.signal(true);
    return c;
}

// Points the client at the local socket and runs the initial load until it has returned.
void run_initial_load(ui::testing::TestUi& ui, const Contexts& contexts,
                      const std::string& socket) {
    api::AgentClient client;
    client.socket = socket;
    contexts.app.client.set(client);
    bool done = false;
    auto task = rt::spawn(ui.loop().executor(), [&, client, contexts]() -> rt::Task<void> {
        co_await load_initial_data(client, contexts.app, contexts.store);
        done = true;
    });
    ASSERT_TRUE(ui.run_until([&] { return done; }, std::chrono::seconds(20)));
}

TEST(InitialLoadTest, StoredRemoteAgentUnlessTheEnvironmentNamesOne) {
    struct Case {
        const char* name;
        std::optional<std::string> env_url;  // none: unset
        bool switched;
    };
    const Case cases[] = {
        {"unset", std::nullopt, true},
        {"not valid UTF-8 counts as unset", std::string("http://\xff\xfe"), true},
        {"empty counts as set", std::string(""), false},
        {"set", std::string("http://elsewhere:1"), false},
    };
    // The stored remote agent answers everything; the local one names it in its preferences.
    auto remote = test::RawHttpServer::on_tcp(
        [](const std::string&) { return test::http_reply(200, R"({"success":true,"data":[]})"); });
    test::TempDir dir;
    const std::string socket = dir.path() + "/agent.sock";
    const std::string prefs = R"({"success":true,"data":{"agent_url":")" + remote->url() + R"("}})";
    auto local = test::RawHttpServer::on_unix(socket, [&](const std::string& request) {
        if (request.find("user.preferences.get") != std::string::npos)
            return test::http_reply(200, prefs);
        return test::http_reply(200, R"({"success":true,"data":[]})");
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::ScopedEnv env("TELMOR_AGENT_URL", c.env_url ? c.env_url->c_str() : nullptr);
        ui::testing::TestUi ui;
        ui::Root root;
        auto contexts = make_contexts(root);
        ASSERT_NO_FATAL_FAILURE(run_initial_load(ui, contexts, socket));
        const auto& now = contexts.app.client.peek();
        EXPECT_EQ(!now.socket && now.base_url == remote->url(), c.switched) << now.base_url;
    }
}

// How many requests of `action` a server received.
std::size_t requests_of(const test::RawHttpServer& server, const std::string& action) {
    std::size_t n = 0;
    for (const auto& arrival : server.arrivals()) {
        if (arrival.bytes.find("\"action\":\"" + action + "\"") != std::string::npos)
            ++n;
    }
    return n;
}

// The first-project rule and the one project list of a load: with no stored project the first
// listed one is chosen and stored, exactly once; never after preferences that could not be read
// (the stored choice is unknown then); and a stored remote agent answers the project list
// instead of the local agent, which is not asked for it at all.
TEST(InitialLoadTest, FirstProjectRuleAndOneProjectList) {
    const std::string three =
        R"({"success":true,"data":{"projects":[{"id":"p1","name":"One"},{"id":"p2","name":"Two"},{"id":"p3","name":"Three"}]}})";
    const std::string none = R"({"success":true,"data":{"projects":[]}})";
    struct Case {
        const char* name;
        std::string preferences;  // the local agent's answer
        std::string projects;     // every agent's project list
        bool remote_stored;       // the preferences name the remote agent
        std::optional<std::string> active;
        std::size_t updates;
        std::size_t local_lists, remote_lists;
    };
    const Case cases[] = {
        {"no stored project, three listed", R"({"success":true,"data":{}})", three, false, "p1", 1,
         1, 0},
        {"a stored project", R"({"success":true,"data":{"active_project_id":"p2"}})", three, false,
         "p2", 0, 1, 0},
        {"preferences without data", R"({"success":false,"error":"locked"})", three, false, "p1", 0,
         1, 0},
        {"no projects", R"({"success":true,"data":{}})", none, false, std::nullopt, 0, 1, 0},
        {"a stored remote agent answers the list", "", three, true, "p1", 1, 0, 1},
    };
    test::ScopedEnv no_url("TELMOR_AGENT_URL", nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = [&c](const std::string& request) {
            if (request.starts_with("GET /health"))
                return test::http_reply(200, R"({"status":"ok"})");
            if (request.find("telmor.project.list") != std::string::npos)
                return test::http_reply(200, c.projects);
            return test::http_reply(200, R"({"success":true,"data":{}})");
        };
        auto remote = test::RawHttpServer::on_tcp(reply);
        const std::string preferences =
            c.remote_stored ? R"({"success":true,"data":{"agent_url":")" + remote->url() + R"("}})"
                            : c.preferences;
        test::TempDir dir;
        const std::string socket = dir.path() + "/agent.sock";
        auto local = test::RawHttpServer::on_unix(socket, [&](const std::string& request) {
            if (request.find("user.preferences.get") != std::string::npos)
                return test::http_reply(200, preferences);
            return reply(request);
        });
        ui::testing::TestUi ui;
        ui::Root root;
        auto contexts = make_contexts(root);
        ASSERT_NO_FATAL_FAILURE(run_initial_load(ui, contexts, socket));
        auto updates = [&] {
            return requests_of(*local, "user.preferences.update") +
                   requests_of(*remote, "user.preferences.update");
        };
        // The preference is stored by a task of its own: give it time to arrive, or to show up
        // twice.
        ui.run_until([&] { return updates() >= c.updates && updates() > 0; },
                     std::chrono::seconds(c.updates > 0 ? 10 : 1));
        ui.loop().run_for(std::chrono::milliseconds(300));
        EXPECT_EQ(updates(), c.updates);
        EXPECT_EQ(contexts.app.active_project_id.peek(), c.active);
        EXPECT_EQ(requests_of(*local, "telmor.project.list"), c.local_lists);
        EXPECT_EQ(requests_of(*remote, "telmor.project.list"), c.remote_lists);
        if (c.active == std::optional<std::string>("p2")) {
            EXPECT_EQ(contexts.app.active_project_name.peek(), "Two");
        }
    }
}

}  // namespace
}  // namespace telmor::chat
