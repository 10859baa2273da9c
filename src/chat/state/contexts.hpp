#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "api/types.hpp"
#include "api/ws_connection.hpp"
#include "chat/state/signal_store.hpp"
#include "chat/types.hpp"
#include "chat/workflow_context.hpp"
#include "pane_grid/pane_node.hpp"
#include "terminal/pane_shell.hpp"
#include "ui/signal.hpp"

// The shared state of the main window: three records of signal handles, created once by
// provide_chat and found by every component through the context lookup. Copying a record
// copies the handles; every copy reads and writes the same signals.
namespace telmor::chat {

template <typename T>
using Sig = ui::Signal<T>;
using OptText = std::optional<std::string>;

struct AppContext {
    Sig<api::AgentClient> client;
    Sig<OptText> active_project_id;
    Sig<std::string> active_project_name;
    Sig<OptText> project_path;
    Sig<std::vector<ProjectInfo>> projects;
    Sig<std::optional<OverlayView>> overlay;
    Sig<OptText> worktree_path;
    Sig<OptText> worktree_branch;
    Sig<bool> use_worktree;
    Sig<std::string> node_name;  // "Local", or the remote node's name
    Sig<OptText> node_error;
    Sig<OptText> backend_api_key;
    Sig<OptText> backend_user_name;
    Sig<SidebarMode> sidebar_mode;
    Sig<std::vector<std::string>> roles;
    Sig<std::string> backend_env;
    Sig<bool> onboarding_completed;
    Sig<bool> starting;  // until the boot's initial load has returned

    // True when a role is exactly "ops" or "developer".
    bool has_dev_role() const;
    // The worktree when it is used and known, else the project's checkout. Reads only the
    // signals it needs, so a caller re-runs only when one of those changes.
    OptText effective_path() const;
};

struct PaneContext {
    Sig<pane_grid::PaneNode> pane_layout;
    Sig<pane_grid::PaneId> focused_pane;
    Sig<pane_grid::PaneId> next_pane_id;
    Sig<terminal::PaneShells> pane_shells;
    Sig<std::uint64_t> shell_tick;
};

using WorkflowContexts = std::map<std::string, WorkflowContext>;
using StoreAccessImpl = SignalStoreAccess<api::WsHandle>;

struct ChatStore {
    Sig<std::vector<api::ChatSession>> sessions;
    Sig<OptText> active_session;
    Sig<bool> ws_connected;
    Sig<OptText> error_banner;
    // Keyed "<process id>-<session id>".
    Sig<WorkflowContexts> workflow_contexts;
    // One signal per session: read the map, then the session's own signal.
    Sig<SessionSignals> session_states;
    Sig<RequestSessions> request_sessions;
    Sig<std::optional<api::WsHandle>> ws_handle;
    // Owns the per-session signals.
    std::shared_ptr<SessionSignalOwner> session_owner;

    // The protocol logic's view of these signals (mutations, dispatch, recovery).
    StoreAccessImpl access() const;
    // The session's state, subscribing the caller to it; null when the session has none.
    const SessionState* read_session(std::string_view session_id) const;
    // How many times the session's state was written (0 when it has none); subscribes nobody.
    std::uint64_t session_writes(std::string_view session_id) const;
    // The session's draft, subscribing the caller to the draft alone ("" without a state).
    const std::string& read_draft(std::string_view session_id) const;
    // The session's signal, created with the default state when missing.
    Sig<SessionState> session_signal(std::string_view session_id) const;
};

}  // namespace telmor::chat
