#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "base/json.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "support/chat_contexts.hpp"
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
    {
        auto app = test::use_app_context(
            {.client = setup.client, .backend_api_key = setup.account_key, .roles = setup.roles});
        auto panes = test::use_pane_context();
        auto store = test::use_chat_store();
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

using test::recorded_params;

}  // namespace telmor::components::testing
