#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.hpp"

namespace telmor::components {

// One service as the agent lists it, read with fallbacks: a mistyped entry is still shown.
struct ServiceEntry {
    std::string name = "?";
    std::string state = "unknown";
    std::optional<std::uint64_t> port;
    std::string started_at_relative;

    bool active() const { return state == "running" || state == "zombie"; }
};

ServiceEntry read_service(const Json& value);

// ":8080 · up 5m", " · up 5m", ":8080 · stopped", "stopped", …
std::string service_detail_text(const ServiceEntry& service);
// "svc-dot zombie", "svc-dot running" or "svc-dot stopped".
std::string service_dot_class(const ServiceEntry& service);

// "{} service{}" counting running services, or "no services" for an empty list.
std::string services_summary_text(const std::vector<Json>& services);
std::string services_summary_dot_class(const std::vector<Json>& services);

// Green while syncing without failures, red while failing, grey when not syncing or unknown.
std::string sync_dot_class(const std::optional<Json>& sync);

// "prod" for "production", any other id as it is.
std::string environment_label(std::string_view backend_env);

// Branch names of a "git.branch" answer: string entries only, each without its leading "+ "s.
std::vector<std::string> read_branches(const Json& branches);

}  // namespace telmor::components
