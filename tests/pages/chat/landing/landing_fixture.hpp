#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "pages/chat/landing/empty_pane.hpp"
#include "pages/chat/landing/landing_state.hpp"
#include "pages/page_fixture.hpp"
#include "ui/ui.hpp"

// The landing view of pane 1 under the shared contexts, against the dev agent. The host shows
// the view while pane 1 has no session (as the pane router does) and owns the tasks that
// outlive it.
namespace telmor::pages::testing {

struct LandingSetup {
    api::AgentClient client;
    std::string project_name = "demo";
    std::optional<std::string> project_id;
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now();
    std::optional<chat::AppContext> app;
    std::optional<chat::PaneContext> panes;
    std::optional<chat::ChatStore> store;
};

struct LandingHostProps {
    std::shared_ptr<LandingSetup> setup;
    friend bool operator==(const LandingHostProps&, const LandingHostProps&) = default;
};

inline ui::Element LandingHost(const LandingHostProps& props) {
    auto& setup = *props.setup;
    auto app = test::use_app_context({.client = setup.client,
                                      .active_project_id = setup.project_id,
                                      .active_project_name = setup.project_name});
    auto panes = test::use_pane_context(pane_grid::PaneNode::leaf(1));
    auto store = test::use_chat_store();
    setup.app = ui::provide_context(app);
    setup.panes = ui::provide_context(panes);
    setup.store = ui::provide_context(store);
    ui::provide_context(ui::OutlivingTasks{ui::this_scope()});
    ui::provide_context(LandingClock{[now = setup.now] { return now; }});
    const auto* session = panes.pane_layout.read().session_for_pane(1);
    if (session == nullptr)
        return ui::div().cls("pane-closed");
    if (!session->empty())
        return ui::div().cls("pane-session").text(*session);
    return ui::component(EmptyPane, EmptyPaneProps{1});
}

}  // namespace telmor::pages::testing
