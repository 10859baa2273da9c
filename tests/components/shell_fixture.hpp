#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "base/json.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "support/dev_agent.hpp"
#include "support/temp_dir.hpp"
#include "ui/element.hpp"
#include "ui/hooks.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::components::testing {

// What a test starts the shared contexts with, and where it finds them once mounted.
struct ShellSetup {
    api::AgentClient client;
    std::vector<std::string> roles;
    std::optional<std::string> account_key;
    std::optional<chat::AppContext> app;
    std::optional<chat::PaneContext> panes;
    std::optional<chat::ChatStore> store;
    std::optional<components::ContextPanelState> panel;
};

struct HostProps {
    ui::Element (*child)();
    std::shared_ptr<ShellSetup> setup;
    bool operator==(const HostProps&) const = default;
};

// Provides the contexts the shell's components read, with signals of this component, then
// renders the component under test.
inline ui::Element ContextHost(const HostProps& props) {
    auto& setup = *props.setup;
    chat::AppContext app;
    {
        app.client = ui::use_signal(setup.client);
        app.active_project_id = ui::use_signal(std::optional<std::string>{});
        app.active_project_name = ui::use_signal(std::string("demo"));
        app.project_path = ui::use_signal(std::optional<std::string>{});
        app.projects = ui::use_signal(std::vector<chat::ProjectInfo>{});
        app.overlay = ui::use_signal(std::optional<chat::OverlayView>{});
        app.worktree_path = ui::use_signal(std::optional<std::string>{});
        app.worktree_branch = ui::use_signal(std::optional<std::string>{});
        app.use_worktree = ui::use_signal(true);
        app.node_name = ui::use_signal(std::string("Local"));
        app.node_error = ui::use_signal(std::optional<std::string>{});
        app.backend_api_key = ui::use_signal(setup.account_key);
        app.backend_user_name = ui::use_signal(std::optional<std::string>{});
        app.sidebar_mode = ui::use_signal(chat::SidebarMode::Chats);
        app.roles = ui::use_signal(setup.roles);
        app.backend_env = ui::use_signal(std::string("local"));
        app.onboarding_completed = ui::use_signal(true);
        app.starting = ui::use_signal(false);
        chat::PaneContext panes{
            ui::use_signal(pane_grid::PaneNode()), ui::use_signal(pane_grid::PaneId{1}),
            ui::use_signal(pane_grid::PaneId{2}),  ui::use_signal(terminal::PaneShells{}),
            ui::use_signal(std::uint64_t{0}),
        };
        chat::ChatStore store;
        store.sessions = ui::use_signal(std::vector<api::ChatSession>{});
        store.active_session = ui::use_signal(std::optional<std::string>{});
        store.ws_connected = ui::use_signal(true);
        store.error_banner = ui::use_signal(std::optional<std::string>{});
        store.workflow_contexts = ui::use_signal(chat::WorkflowContexts{});
        store.session_states = ui::use_signal(chat::SessionSignals{});
        store.request_sessions = ui::use_signal(chat::RequestSessions{});
        store.ws_handle = ui::use_signal(std::optional<api::WsHandle>{});
        store.session_owner =
            ui::use_hook([] { return std::make_shared<chat::SessionSignalOwner>(); });
        setup.app = ui::provide_context(app);
        setup.panes = ui::provide_context(panes);
        setup.store = ui::provide_context(store);
        setup.panel = components::provide_context_panel();
    }
    return ui::component(props.child);
}

inline ui::Element host(ui::Element (*child)(), std::shared_ptr<ShellSetup> setup) {
    return ui::component(ContextHost, HostProps{child, std::move(setup)});
}

// Unmounts the tree and keeps the loop turning briefly: the requests its tasks had in flight are
// cancelled on the network threads, which still post their completions to this loop, and the
// loop must outlive them.
inline void unmount_and_drain(ui::testing::TestUi& ui) {
    ui.unmount();
    ui.loop().run_for(std::chrono::milliseconds(200));
}

// Requests of one action the dev agent received, with their parameters.
inline std::vector<Json> recorded_params(const test::DevAgent& agent, const std::string& action,
                                         const std::string& transport = "") {
    std::vector<Json> out;
    auto answer = agent.control("GET", "/control/requests?listener=agent");
    for (const auto& request : answer["requests"]) {
        if (request["target"] != "/api/action" || request["body"].get<std::string>().empty())
            continue;
        if (!transport.empty() && request["transport"] != transport)
            continue;
        auto body = Json::parse(request["body"].get<std::string>());
        if (body.value("action", "") == action)
            out.push_back(body.value("params", Json::object()));
    }
    return out;
}

}  // namespace telmor::components::testing
