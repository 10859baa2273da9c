#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "chat/state/contexts.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "ui/element.hpp"
#include "ui/signal.hpp"

// The status bar's pieces, drawn from its state; internal to the status bar.
namespace telmor::components::status_bar {

struct State {
    chat::AppContext app;
    std::optional<components::ContextPanelState> panel;
    ui::Signal<std::vector<Json>> services;
    ui::Signal<std::string> branch;
    ui::Signal<std::optional<Json>> sync;
    ui::Signal<bool> show_services;
    ui::Signal<std::optional<std::string>> busy_service;
    ui::Signal<bool> show_branches;
    ui::Signal<std::vector<std::string>> branches;
    ui::Signal<bool> switching;
    ui::Signal<bool> show_env;
};

ui::Element services_popover(const State& state);
ui::Element services_item(const State& state);

ui::Element branch_popover(const State& state);
// The trigger and its separator, or nothing without a branch or the developer role.
ui::Element branch_trigger(const State& state);

ui::Element environment_switcher(const State& state);

}  // namespace telmor::components::status_bar
