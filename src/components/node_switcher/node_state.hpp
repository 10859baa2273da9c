#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/task.hpp"
#include "chat/state/contexts.hpp"
#include "components/node_switcher/node_info.hpp"
#include "components/node_switcher/probe.hpp"
#include "ui/signal.hpp"

// The node switcher's state, shared by its pieces; internal to the switcher.
namespace telmor::components::node_switcher {

struct State {
    chat::AppContext app;
    ui::Signal<bool> ws_connected;
    ui::Signal<bool> show_nodes;
    ui::Signal<std::vector<NodeInfo>> nodes;
    ui::Signal<std::optional<std::string>> agent_version;
    ui::Signal<std::optional<std::string>> agent_system;
    ui::Signal<std::optional<std::string>> account_backend_url;
    ui::Signal<std::optional<std::string>> renaming_id;
    ui::Signal<std::string> rename_text;
    ui::Signal<std::optional<std::string>> confirm_remove_id;
    ui::Signal<ProbeResults> probe_results;
    // The popover opened before the node list arrived: probe as soon as it does.
    ui::Signal<bool> probe_awaits_list;
    // The probe run in flight, owned by the switcher.
    std::shared_ptr<rt::TaskHandle> probe_run;
    // A row's click waiting out the double-click interval before it switches.
    std::shared_ptr<rt::TaskHandle> pending_switch;
};

}  // namespace telmor::components::node_switcher
