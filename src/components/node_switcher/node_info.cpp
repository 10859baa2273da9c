/*
 * Reads nodes from the agent's JSON and formats their details for the switcher. parse_node
 * requires a string id and name, and falls back to defaults for missing or mistyped fields. The
 * pretty_ helpers turn system identifiers into display spellings, used by node rows and by the
 * agent's system line.
 */
#include "components/node_switcher/node_info.hpp"

#include "base/json_member.hpp"

#include <limits>

namespace telmor::components {
namespace {

// Accepts integers only: a float such as 12.5, a string or a missing key gives none, and a
// negative value comes through the signed branch.
std::optional<std::int64_t> optional_i64(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    // The reader keeps non-negative numbers unsigned; one above the signed range is no latency.
    if (it->is_number_unsigned()) {
        auto v = it->get<std::uint64_t>();
        // 9223372036854775807 passes; 9223372036854775808 would turn negative in the cast, so it
        // gives none.
        if (v <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(v);
        return std::nullopt;
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    return std::nullopt;
}

std::string pretty_os(std::string_view os) {
    if (os == "windows")
        return "Windows";
    if (os == "macos")
        return "macOS";
    if (os == "linux")
        return "Linux";
    return std::string(os);
}

std::string pretty_arch(std::string_view arch) {
    if (arch == "x86_64")
        return "x64";
    if (arch == "aarch64")
        return "ARM64";
    return std::string(arch);
}

}  // namespace

std::optional<NodeInfo> parse_node(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    auto id = string_member(value, "id");
    auto name = string_member(value, "name");
    if (!id || !name)
        return std::nullopt;
    NodeInfo node;
    node.id = std::move(*id);
    node.name = std::move(*name);
    // A node without a status counts as offline, so its dot is red.
    node.status = string_member(value, "status").value_or("offline");
    node.endpoint = string_member(value, "endpoint").value_or("");
    node.api_key = string_member(value, "api_key");
    node.latency_ms = optional_i64(value, "latency_ms");
    node.telmor_version = string_member(value, "telmor_version");
    node.os = string_member(value, "os");
    node.arch = string_member(value, "arch");
    return node;
}

std::string pretty_os_arch(std::string_view os, std::string_view arch) {
    return pretty_os(os) + " " + pretty_arch(arch);
}

std::string node_system_text(const NodeInfo& node) {
    if (!node.os)
        return "";
    // os "macos" with arch "aarch64" gives "macOS ARM64"; os "linux" with no arch gives "Linux".
    if (node.arch)
        return pretty_os_arch(*node.os, *node.arch);
    return pretty_os(*node.os);
}

std::string node_status_dot_class(std::string_view status) {
    if (status == "online")
        return "status-dot green";
    if (status == "offline")
        return "status-dot red";
    if (status == "degraded")
        return "status-dot yellow";
    return "status-dot grey";
}

}  // namespace telmor::components
