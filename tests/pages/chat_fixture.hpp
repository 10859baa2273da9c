/*
 * Builds a chat test harness in which nothing reaches a real agent. ChatFixture mounts ChatHost,
 * which makes fresh signals for the app, pane and chat-store contexts, seeds some of them from
 * ChatSetup, and provides all three. It then renders setup.child beneath them. ChatHost writes
 * each provided context back into the same ChatSetup that the fixture holds through a shared_ptr,
 * so app(), panes() and store() reach the live signals only after mount. Before mount they
 * dereference empty optionals. edit_session and session go through the store, and edit_session
 * settles the UI so a test sees the result.
 */
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "chat/state/contexts.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::pages::testing {

// The shared contexts a chat view reads, made by a host component with its own signals, and
// the view under test rendered below them. Nothing here talks to an agent: the client points at
// a closed port and there is no WebSocket handle.
struct ChatSetup {
    // Called on each ChatHost render to draw the view under test inside the provided contexts.
    std::function<ui::Element()> child;
    // layout, focused and next_pane_id seed the pane signals, and sessions and ws_connected seed
    // the store. They are read when ChatHost renders, so set them before mount.
    pane_grid::PaneNode layout;
    pane_grid::PaneId focused = 1;
    pane_grid::PaneId next_pane_id = 2;
    std::vector<api::ChatSession> sessions;
    bool ws_connected = true;
    // Filled in by ChatHost when it provides the contexts; empty until mount.
    std::optional<chat::AppContext> app;
    std::optional<chat::PaneContext> panes;
    std::optional<chat::ChatStore> store;
};

// The defaulted == compares the shared_ptr by pointer, so props built from the same setup compare
// equal.
struct ChatHostProps {
    std::shared_ptr<ChatSetup> setup;
    friend bool operator==(const ChatHostProps&, const ChatHostProps&) = default;
};

inline ui::Element ChatHost(const ChatHostProps& props) {
    auto& setup = *props.setup;
    chat::AppContext app;
    app.client = ui::use_signal(api::AgentClient::remote("http://127.0.0.1:9", std::nullopt));
    app.active_project_id = ui::use_signal(std::optional<std::string>{});
    app.active_project_name = ui::use_signal(std::string("demo"));
    app.project_path = ui::use_signal(std::optional<std::string>{});
    app.projects = ui::use_signal(std::vector<chat::ProjectInfo>{});
    app.overlay = ui::use_signal(std::optional<chat::OverlayView>{});
    app.worktree_path = ui::use_signal(std::optional<std::string>{});
    app.worktree_branch = ui::use_signal(std::optional<std::string>{});
    app.use_worktree = ui::use_signal(false);
    app.node_name = ui::use_signal(std::string("Local"));
    app.node_error = ui::use_signal(std::optional<std::string>{});
    app.backend_api_key = ui::use_signal(std::optional<std::string>{});
    app.backend_user_name = ui::use_signal(std::optional<std::string>{});
    app.sidebar_mode = ui::use_signal(chat::SidebarMode::Chats);
    app.roles = ui::use_signal(std::vector<std::string>{});
    app.backend_env = ui::use_signal(std::string("local"));
    app.onboarding_completed = ui::use_signal(true);
    app.starting = ui::use_signal(false);
    // The pane context takes the layout, focus and next id from setup, with empty pane shells and
    // a counter starting at zero.
    chat::PaneContext panes{ui::use_signal(setup.layout), ui::use_signal(setup.focused),
                            ui::use_signal(setup.next_pane_id),
                            ui::use_signal(terminal::PaneShells{}),
                            ui::use_signal(std::uint64_t{0})};
    chat::ChatStore store;
    store.sessions = ui::use_signal(setup.sessions);
    store.active_session = ui::use_signal(std::optional<std::string>{});
    store.ws_connected = ui::use_signal(setup.ws_connected);
    store.error_banner = ui::use_signal(std::optional<std::string>{});
    store.workflow_contexts = ui::use_signal(chat::WorkflowContexts{});
    store.session_states = ui::use_signal(chat::SessionSignals{});
    store.request_sessions = ui::use_signal(chat::RequestSessions{});
    store.ws_handle = ui::use_signal(std::optional<api::WsHandle>{});
    store.session_owner = ui::use_hook([] { return std::make_shared<chat::SessionSignalOwner>(); });
    // provide_context hands back the value it provides, and keeping it in setup is how the
    // fixture's accessors reach the signals.
    setup.app = ui::provide_context(app);
    setup.panes = ui::provide_context(panes);
    setup.store = ui::provide_context(store);
    return setup.child();
}

// Gives a session with only an id and a model set; every other field keeps its default.
inline api::ChatSession session_of(std::string id, std::string model) {
    api::ChatSession s;
    s.id = std::move(id);
    s.agent_model = std::move(model);
    return s;
}

// A test page with the contexts; the geometry every Measure answers is a tall, scrolled-down
// timeline, so the timeline reveals itself at once.
struct ChatFixture {
    // Shared with ChatHostProps, so the host and the fixture see one ChatSetup.
    std::shared_ptr<ChatSetup> setup = std::make_shared<ChatSetup>();
    ui::testing::TestUi ui;

    ChatFixture() {
        // Every script the page asks the host to run succeeds with a null result, so views that
        // wait on a script do not stall.
        ui.host().on_script([](const std::string&) { return ui::ScriptResult::success(nullptr); });
    }
    // Sets the child before mounting, because ChatHost calls it during the first render. settle
    // then runs the pending work so the test sees a rendered page.
    void mount(std::function<ui::Element()> child) {
        setup->child = std::move(child);
        ui.mount(ui::component(ChatHost, ChatHostProps{setup}));
        ui.settle();
    }
    chat::AppContext& app() { return *setup->app; }
    chat::PaneContext& panes() { return *setup->panes; }
    chat::ChatStore& store() { return *setup->store; }
    // Edits an existing session state or creates it, then settles so views subscribed to it
    // re-render before the next check.
    void edit_session(const std::string& id, const std::function<void(chat::SessionState&)>& fn) {
        store().access().edit_or_create_session(id, [&](chat::SessionState& s) { fn(s); });
        ui.settle();
    }
    // Looks the id up in the store's session map and returns null when there is no state for it.
    const chat::SessionState* session(const std::string& id) {
        const auto& map = store().session_states.peek();
        auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second.peek();
    }
};

}  // namespace telmor::pages::testing
