#pragma once

#include <optional>
#include <string>

#include <memory>

#include "api/types.hpp"
#include "base/load_generation.hpp"
#include "chat/state/contexts.hpp"
#include "ui/element.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"

// The sidebar's pieces; internal to the sidebar. Work that must outlive the menu or the modal
// that started it (a delete, a switch, a create) is spawned on `owner`, the sidebar itself.
namespace telmor::components::sidebar {

struct SessionMenuState {
    std::string session_id;
    double x = 0;
    double y = 0;
    bool visible = false;
    friend bool operator==(const SessionMenuState&, const SessionMenuState&) = default;
};

// What the sidebar's loads share across rows: which history load of a session is the latest,
// and the banner text the last failed one put up (a later success clears only that).
struct SidebarWork {
    KeyedLoadGeneration<std::string> history_loads;
    std::optional<std::string> history_banner;
};

struct Contexts {
    chat::AppContext app;
    chat::PaneContext panes;
    chat::ChatStore store;
    ui::ScopeHandle owner;
    std::shared_ptr<SidebarWork> work;
};

// One row of the chat list; reads the Contexts the sidebar provides.
struct SessionRowProps {
    std::string id;
    std::string title;  // as shown
    std::string agent_model;
    ui::Signal<SessionMenuState> menu;
    friend bool operator==(const SessionRowProps&, const SessionRowProps&) = default;
};
ui::Element SessionRow(const SessionRowProps& p);
ui::Element session_row(const api::ChatSession& session, ui::Signal<SessionMenuState> menu);
ui::Element session_menu(const Contexts& c, ui::Signal<SessionMenuState> menu);

struct ModalSignals {
    ui::Signal<bool> show;
    ui::Signal<bool> show_form;
    ui::Signal<std::string> new_name;
};
ui::Element project_modal(const Contexts& c, const ModalSignals& modal);

}  // namespace telmor::components::sidebar
