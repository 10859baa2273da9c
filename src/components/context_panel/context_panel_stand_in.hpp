#pragma once

// The context panel's shared state and the smallest panel that shows it: what the layout and
// the status bar need until the panel's own views (file, diff, Markdown, service logs, records)
// arrive with the panel itself, which will take these names over.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

struct ServiceLogs {
    std::string name;
    friend bool operator==(const ServiceLogs&, const ServiceLogs&) = default;
};
using ContextContent = std::variant<ServiceLogs>;

struct ContextTab {
    std::string id;  // unique among the open tabs
    std::string title;
    ContextContent content;
    friend bool operator==(const ContextTab&, const ContextTab&) = default;
};

struct ContextPanelState {
    ui::Signal<bool> open;
    ui::Signal<std::vector<ContextTab>> tabs;
    ui::Signal<std::optional<std::string>> active_tab;
    ui::Signal<double> width;
    friend bool operator==(const ContextPanelState&, const ContextPanelState&) = default;
};

// Creates the state on the first render of the calling component and provides it below.
ContextPanelState provide_context_panel();

// Appends `tab` unless a tab with its id is open, then makes it the active tab and opens the
// panel.
void open_tab(const ContextPanelState& state, ContextTab tab);

ui::Element ContextPanel();

}  // namespace telmor::components
