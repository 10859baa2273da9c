/*
 * Builds the chat engine's state as UI hooks of the render scope and starts its background work.
 * Signals are created in the same order on every render, so each hook returns the signal it
 * created on the first; the three contexts are then provided to the tree below. Effects spawn the
 * boot task, one recovery reload per non-zero reload generation, and the two pollers through
 * use_client_loop, and a last effect wakes the idle workflow poller whenever the session list
 * changes.
 */
#include "chat/engine/provider.hpp"

#include <unistd.h>

#include "base/log/logger.hpp"
#include "chat/client_loop.hpp"
#include "chat/engine/effects.hpp"
#include "chat/engine/pollers.hpp"
#include "chat/state/contexts.hpp"
#include "ui/hooks.hpp"

namespace telmor::chat {
namespace {

constexpr const char* kTarget = "telmor::chat::state::provider";

// A signal whose initial value is computed on the first render only.
template <typename F>
auto use_signal_from(F make) {
    using T = std::invoke_result_t<F&>;
    // make runs inside the hook's initializer, so later renders never call it; scope and make are
    // captured by reference because the initializer runs within this call.
    auto& scope = ui::detail::require_scope("provide_chat");
    return ui::use_hook([&] { return scope.create_signal<T>(make()); });
}

}  // namespace

// timing reaches only the boot task; both pollers run with the default PollTiming.
void provide_chat(LoopTiming timing) {
    using ui::use_signal;
    // Creation order matters for hook identity: store, app 0-12, panes, app 13-17.
    ChatStore store;
    store.sessions = use_signal(std::vector<api::ChatSession>{});
    store.active_session = use_signal(OptText{});
    store.ws_connected = use_signal(false);
    store.error_banner = use_signal(OptText{});
    store.workflow_contexts = use_signal(WorkflowContexts{});
    store.session_states = use_signal(SessionSignals{});
    store.request_sessions = use_signal(RequestSessions{});
    store.ws_handle = use_signal(std::optional<api::WsHandle>{});

    AppContext app;
    // The client starts from the environment; the initial load may later set a stored remote
    // client into this signal.
    app.client = use_signal_from([] { return api::AgentClient::from_env(); });
    app.active_project_id = use_signal(OptText{});
    app.active_project_name = use_signal(std::string{});
    app.project_path = use_signal(OptText{});
    app.projects = use_signal(std::vector<ProjectInfo>{});
    app.overlay = use_signal(std::optional<OverlayView>{});
    app.worktree_path = use_signal(OptText{});
    app.worktree_branch = use_signal(OptText{});
    app.use_worktree = use_signal(true);
    app.node_name = use_signal(std::string("Local"));
    app.node_error = use_signal(OptText{});
    app.backend_api_key = use_signal(OptText{});
    app.backend_user_name = use_signal(OptText{});

    PaneContext panes;
    panes.pane_layout = use_signal(pane_grid::PaneNode{});
    panes.focused_pane = use_signal(pane_grid::PaneId{1});
    panes.next_pane_id = use_signal(pane_grid::PaneId{2});
    panes.pane_shells = use_signal(terminal::PaneShells{});
    panes.shell_tick = use_signal(std::uint64_t{0});

    app.sidebar_mode = use_signal(SidebarMode::Chats);
    app.roles = use_signal(std::vector<std::string>{});
    app.backend_env = use_signal(std::string("local"));
    app.onboarding_completed = use_signal(false);
    app.starting = use_signal(true);

    // Created once by its hook and shared by every copy of the store, including those captured by
    // spawned tasks.
    store.session_owner = ui::use_hook([] { return std::make_shared<SessionSignalOwner>(); });

    ui::provide_context(app);
    ui::provide_context(panes);
    ui::provide_context(store);

    // Kept out of the provided contexts: only the boot task, which advances it, and the reload
    // watcher see it.
    auto reload_generation = use_signal(std::uint64_t{0});
    const auto scope = ui::this_scope();
    // The process id prefixes every workflow-context key the poller writes.
    const std::string process_id = std::to_string(::getpid());

    // Reload watcher: every reconnect after the first starts one reload (they may overlap).
    ui::use_effect([=] {
        // read() subscribes the effect, so it reruns each time the generation changes; zero is the
        // value before any reconnect and starts nothing.
        const auto generation = reload_generation.read();
        LOG_DEBUG(kTarget, "[RECOVERY] Effect triggered", log::field("generation", generation));
        if (generation == 0)
            return;
        // Each reload gets its own copy of the generation and runs in the scope, not replaced by a
        // later one.
        scope.spawn(
            [=]() -> rt::Task<void> { co_await run_recovery_reload(generation, app, store); });
    });
    // Boot: reads no signal, so it runs once.
    ui::use_effect([=] {
        // The task captures copies of the signals, so it keeps working on the same state after
        // this render returns.
        scope.spawn(
            [=]() -> rt::Task<void> { co_await run_boot(app, store, reload_generation, timing); });
    });
    // Each poller is built from the client value handed to the factory, with the store and process
    // id copied in.
    use_client_loop(app.client, [=](api::AgentClient client) {
        return run_workflow_poller(std::move(client), process_id, store);
    });
    use_client_loop(app.client, [=](api::AgentClient client) {
        return run_worktree_poller(std::move(client), app);
    });
    // After the four: a session that streams asks for its workflow once it is listed.
    ui::use_effect([=] {
        (void)store.sessions.read();
        // Reading the session list subscribes this effect, so every list change notifies
        // workflow_wake and releases a waiting workflow poller.
        store.session_owner->workflow_wake.notify();
    });
}

}  // namespace telmor::chat
