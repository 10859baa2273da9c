#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "chat/state/contexts.hpp"
#include "ui/hooks.hpp"

// The chat engine's shared contexts made with a test host's own signals (hooks: call them in
// the same order on every render), so a component can be mounted without the engine's boot.
namespace telmor::test {

// What differs between test hosts; the rest starts as a signed-in, onboarded local user.
struct AppContextStart {
    api::AgentClient client{};
    std::optional<std::string> active_project_id{};
    std::string active_project_name = "demo";
    std::vector<chat::ProjectInfo> projects{};
    std::optional<chat::OverlayView> overlay{};
    bool use_worktree = true;
    std::optional<std::string> backend_api_key{};
    std::vector<std::string> roles{};
    bool onboarding_completed = true;
};

inline chat::AppContext use_app_context(const AppContextStart& start) {
    using ui::use_signal;
    using OptText = std::optional<std::string>;
    chat::AppContext app;
    app.client = use_signal(start.client);
    app.active_project_id = use_signal(start.active_project_id);
    app.active_project_name = use_signal(start.active_project_name);
    app.project_path = use_signal(OptText{});
    app.projects = use_signal(start.projects);
    app.overlay = use_signal(start.overlay);
    app.worktree_path = use_signal(OptText{});
    app.worktree_branch = use_signal(OptText{});
    app.use_worktree = use_signal(start.use_worktree);
    app.node_name = use_signal(std::string("Local"));
    app.node_error = use_signal(OptText{});
    app.backend_api_key = use_signal(start.backend_api_key);
    app.backend_user_name = use_signal(OptText{});
    app.sidebar_mode = use_signal(chat::SidebarMode::Chats);
    app.roles = use_signal(start.roles);
    app.backend_env = use_signal(std::string("local"));
    app.onboarding_completed = use_signal(start.onboarding_completed);
    app.starting = use_signal(false);
    return app;
}

inline chat::PaneContext use_pane_context(pane_grid::PaneNode layout = {},
                                          pane_grid::PaneId focused = 1,
                                          pane_grid::PaneId next_pane_id = 2) {
    return chat::PaneContext{ui::use_signal(std::move(layout)), ui::use_signal(focused),
                             ui::use_signal(next_pane_id), ui::use_signal(terminal::PaneShells{}),
                             ui::use_signal(std::uint64_t{0})};
}

// A store without a WebSocket handle; `ws_connected` is what the views are told.
inline chat::ChatStore use_chat_store(std::vector<api::ChatSession> sessions = {},
                                      bool ws_connected = true) {
    using ui::use_signal;
    chat::ChatStore store;
    store.sessions = use_signal(std::move(sessions));
    store.active_session = use_signal(std::optional<std::string>{});
    store.ws_connected = use_signal(ws_connected);
    store.error_banner = use_signal(std::optional<std::string>{});
    store.workflow_contexts = use_signal(chat::WorkflowContexts{});
    store.session_states = use_signal(chat::SessionSignals{});
    store.request_sessions = use_signal(chat::RequestSessions{});
    store.ws_handle = use_signal(std::optional<api::WsHandle>{});
    store.session_owner = ui::use_hook([] { return std::make_shared<chat::SessionSignalOwner>(); });
    return store;
}

}  // namespace telmor::test
