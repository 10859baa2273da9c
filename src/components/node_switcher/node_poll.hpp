#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "base/runtime/task.hpp"
#include "components/node_switcher/node_info.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

// What the node switcher keeps fresh from the agent. The three health values are only ever
// overwritten, never cleared.
struct NodeSignals {
    ui::Signal<std::vector<NodeInfo>> nodes;
    ui::Signal<std::optional<std::string>> agent_version;
    ui::Signal<std::optional<std::string>> agent_system;
    ui::Signal<std::optional<std::string>> account_backend_url;
};

inline constexpr std::chrono::seconds node_poll_pause{10};

rt::Task<void> poll_nodes_once(const api::AgentClient& client, NodeSignals out);
rt::Task<void> poll_nodes(api::AgentClient client, NodeSignals out,
                          std::chrono::milliseconds pause = node_poll_pause);

}  // namespace telmor::components
