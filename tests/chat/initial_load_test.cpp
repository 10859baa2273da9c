// The initial load's choice of agent: a remote agent stored in the preferences is used unless
// the environment names one, by the same rule the client's start-up reads it with.
#include "chat/state/initial_load.hpp"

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
        api::AgentClient client;
        client.socket = socket;
        contexts.app.client.set(client);
        bool done = false;
        auto task = rt::spawn(ui.loop().executor(), [&, client, contexts]() -> rt::Task<void> {
            co_await load_initial_data(client, contexts.app, contexts.store);
            done = true;
        });
        ASSERT_TRUE(ui.run_until([&] { return done; }, std::chrono::seconds(20)));
        const auto& now = contexts.app.client.peek();
        EXPECT_EQ(!now.socket && now.base_url == remote->url(), c.switched) << now.base_url;
    }
}

}  // namespace
}  // namespace telmor::chat
