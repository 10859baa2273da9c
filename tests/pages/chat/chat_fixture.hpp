#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "chat/state/contexts.hpp"
#include "support/chat_contexts.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::pages::testing {

// The shared contexts a chat view reads, made by a host component with its own signals, and
// the view under test rendered below them. Nothing here talks to an agent: the client points at
// a closed port and there is no WebSocket handle.
struct ChatSetup {
    std::function<ui::Element()> child;
    pane_grid::PaneNode layout;
    pane_grid::PaneId focused = 1;
    pane_grid::PaneId next_pane_id = 2;
    std::vector<api::ChatSession> sessions;
    bool ws_connected = true;
    std::optional<chat::AppContext> app;
    std::optional<chat::PaneContext> panes;
    std::optional<chat::ChatStore> store;
};

struct ChatHostProps {
    std::shared_ptr<ChatSetup> setup;
    friend bool operator==(const ChatHostProps&, const ChatHostProps&) = default;
};

inline ui::Element ChatHost(const ChatHostProps& props) {
    auto& setup = *props.setup;
    auto app = test::use_app_context(
        {.client = api::AgentClient::remote("http://127.0.0.1:9", std::nullopt),
         .use_worktree = false});
    auto panes = test::use_pane_context(setup.layout, setup.focused, setup.next_pane_id);
    auto store = test::use_chat_store(setup.sessions, setup.ws_connected);
    setup.app = ui::provide_context(app);
    setup.panes = ui::provide_context(panes);
    setup.store = ui::provide_context(store);
    return setup.child();
}

inline api::ChatSession session_of(std::string id, std::string model) {
    api::ChatSession s;
    s.id = std::move(id);
    s.agent_model = std::move(model);
    return s;
}

// A test page with the contexts; the geometry every Measure answers is a tall, scrolled-down
// timeline, so the timeline reveals itself at once.
struct ChatFixture {
    std::shared_ptr<ChatSetup> setup = std::make_shared<ChatSetup>();
    ui::testing::TestUi ui;

    ChatFixture() {
        ui.host().on_script([](const std::string&) { return ui::ScriptResult::success(nullptr); });
    }
    void mount(std::function<ui::Element()> child) {
        setup->child = std::move(child);
        ui.mount(ui::component(ChatHost, ChatHostProps{setup}));
        ui.settle();
    }
    chat::AppContext& app() { return *setup->app; }
    chat::PaneContext& panes() { return *setup->panes; }
    chat::ChatStore& store() { return *setup->store; }
    void edit_session(const std::string& id, const std::function<void(chat::SessionState&)>& fn) {
        store().access().edit_or_create_session(id, [&](chat::SessionState& s) { fn(s); });
        ui.settle();
    }
    const chat::SessionState* session(const std::string& id) {
        const auto& map = store().session_states.peek();
        auto it = map.find(id);
        return it == map.end() ? nullptr : &it->second.peek();
    }
};

}  // namespace telmor::pages::testing
