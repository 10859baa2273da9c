/*
 * Turns the agent's service, sync and branch JSON into status bar text and CSS class names.
 * read_service builds a ServiceEntry with fallbacks, so a malformed entry still gives a row. The
 * detail and dot helpers format one entry, and the summary helpers count running entries over the
 * raw JSON list. sync_dot_class reads the sync status, and read_branches reads a git.branch
 * answer.
 */
#include "components/status_bar/service_entry.hpp"

#include <fmt/format.h>

#include "base/json_member.hpp"

namespace telmor::components {
namespace {

// Only a string "state" equal to "running" counts; a missing state or one that is not a string
// does not.
bool is_running(const Json& entry) {
    auto it = entry.find("state");
    return it != entry.end() && it->is_string() && it->get<std::string>() == "running";
}

bool is_zombie(const Json& entry) {
    auto it = entry.find("state");
    return it != entry.end() && it->is_string() && it->get<std::string>() == "zombie";
}

// Negative and fractional numbers (and anything else) are not counts or ports.
std::optional<std::uint64_t> non_negative_integer(const Json& value) {
    // Unsigned values pass unchanged, and signed ones only when they are zero or above: 8080 gives
    // 8080, -1 gives nothing, and 80.5 fails both checks.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>();
    if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    return std::nullopt;
}

}  // namespace

ServiceEntry read_service(const Json& value) {
    ServiceEntry entry;
    entry.name = string_member(value, "name").value_or("?");
    entry.state = string_member(value, "state").value_or("unknown");
    entry.started_at_relative = string_member(value, "started_at_relative").value_or("");
    // A port that is missing, or that is not a non-negative integer, leaves port empty.
    if (value.is_object()) {
        auto it = value.find("port");
        if (it != value.end())
            entry.port = non_negative_integer(*it);
    }
    return entry;
}

std::string service_detail_text(const ServiceEntry& service) {
    const std::string port = service.port ? fmt::format(":{}", *service.port) : "";
    // A zombie counts as active here, so it shows its uptime and is not labelled "stopped".
    if (service.active()) {
        if (!service.started_at_relative.empty())
            return port + " · up " + service.started_at_relative;
        return port;
    }
    return service.port ? port + " · stopped" : "stopped";
}

std::string service_dot_class(const ServiceEntry& service) {
    if (service.state == "zombie")
        return "svc-dot zombie";
    if (service.state == "running")
        return "svc-dot running";
    return "svc-dot stopped";
}

std::string services_summary_text(const std::vector<Json>& services) {
    if (services.empty())
        return "no services";
    size_t running = 0;
    for (const auto& entry : services)
        running += is_running(entry) ? 1u : 0u;
    // Only running entries are counted, so three entries with none running read "0 services", not
    // "no services".
    return std::to_string(running) + " service" + (running == 1 ? "" : "s");
}

std::string services_summary_dot_class(const std::vector<Json>& services) {
    size_t running = 0;
    bool zombie = false;
    for (const auto& entry : services) {
        running += is_running(entry) ? 1u : 0u;
        zombie = zombie || is_zombie(entry);
    }
    // With nothing running the dot is grey even if zombies exist; a zombie turns it red only when
    // at least one service runs.
    if (running == 0)
        return "status-dot grey";
    return zombie ? "status-dot red" : "status-dot green";
}

std::string sync_dot_class(const std::optional<Json>& sync) {
    if (!sync || !sync->is_object())
        return "status-dot grey";
    auto active = sync->find("active");
    if (active == sync->end() || !active->is_boolean() || !active->get<bool>())
        return "status-dot grey";
    auto failures = sync->find("consecutive_failures");
    // A missing, negative or non-integer consecutive_failures counts as zero, so the dot stays
    // green.
    const bool failing = failures != sync->end() && non_negative_integer(*failures).value_or(0) > 0;
    return failing ? "status-dot red" : "status-dot green";
}

std::string environment_label(std::string_view backend_env) {
    return backend_env == "production" ? "prod" : std::string(backend_env);
}

std::vector<std::string> read_branches(const Json& branches) {
    std::vector<std::string> names;
    if (!branches.is_array())
        return names;
    for (const auto& entry : branches) {
        if (!entry.is_string())
            continue;
        std::string_view name = entry.get_ref<const std::string&>();
        // Every leading "+ " is stripped in turn, so "+ + main" becomes "main".
        while (name.starts_with("+ "))
            name.remove_prefix(2);
        names.emplace_back(name);
    }
    return names;
}

}  // namespace telmor::components
