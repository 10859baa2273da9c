#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/runtime/task.hpp"
#include "components/node_switcher/node_info.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

// The outcome of probing one node.
struct Reachable {
    std::uint64_t latency_ms = 0;
    friend bool operator==(const Reachable&, const Reachable&) = default;
};
struct Unreachable {
    friend bool operator==(const Unreachable&, const Unreachable&) = default;
};
struct Pending {
    friend bool operator==(const Pending&, const Pending&) = default;
};
using ProbeResult = std::variant<Reachable, Unreachable, Pending>;
using ProbeResults = std::map<std::string, ProbeResult>;

// Where a node's health is asked: through the account backend's relay while its URL is known,
// else the node's own endpoint as received; none for a node that cannot be reached at all.
std::optional<std::string> probe_url(const NodeInfo& node,
                                     const std::optional<std::string>& backend_url);

// The latency column of a node row: the probe's result when there is one, else what the agent
// reported, else a dash.
std::string latency_text(const NodeInfo& node, const ProbeResults& results);

struct ProbeOptions {
    std::chrono::milliseconds timeout{5000};
};

// Probes the nodes one after another and writes `results` after each one, so rows change one
// by one. Starts with every listed node Pending; an empty list leaves `results` as it was.
rt::Task<void> probe_nodes(std::vector<NodeInfo> nodes, std::optional<std::string> backend_url,
                           std::optional<std::string> account_key, ui::Signal<ProbeResults> results,
                           ProbeOptions options = {});

}  // namespace telmor::components
