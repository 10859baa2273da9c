#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.hpp"

namespace telmor::components {

// One machine the connected agent knows, as "node.list" describes it.
struct NodeInfo {
    std::string id;
    std::string name;
    std::string status = "offline";
    std::string endpoint;  // empty: the node has no direct address
    std::optional<std::string> api_key;
    std::optional<std::int64_t> latency_ms;
    std::optional<std::string> telmor_version;
    std::optional<std::string> os;
    std::optional<std::string> arch;

    friend bool operator==(const NodeInfo&, const NodeInfo&) = default;
};

// Absent unless `value` is an object with string "id" and "name"; other mistyped keys take
// their defaults.
std::optional<NodeInfo> parse_node(const Json& value);

// "windows"/"macos"/"linux" and "x86_64"/"aarch64" in their usual spelling, others unchanged,
// joined by a blank (so an empty arch leaves a trailing blank).
std::string pretty_os_arch(std::string_view os, std::string_view arch);

// The system line of a node row: empty without an os, the os alone (mapped) without an arch.
std::string node_system_text(const NodeInfo& node);

// "status-dot green" for "online", "red" for "offline", "yellow" for "degraded", else grey.
std::string node_status_dot_class(std::string_view status);

}  // namespace telmor::components
