#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "base/json.hpp"
#include "base/runtime/task.hpp"
#include "ui/signal.hpp"

namespace telmor::components {

// What the status bar keeps fresh from the agent.
struct StatusSignals {
    ui::Signal<std::vector<Json>> services;
    ui::Signal<std::string> branch;
    ui::Signal<std::optional<Json>> sync;
};

inline constexpr std::chrono::seconds status_poll_pause{5};

// One pass: services, then the checkout's branch, then the sync state. A failed or data-less
// answer leaves its signal as it was.
rt::Task<void> poll_status_once(const api::AgentClient& client, StatusSignals out);

// Passes for ever, the first at once, pausing between them.
rt::Task<void> poll_status(api::AgentClient client, StatusSignals out,
                           std::chrono::milliseconds pause = status_poll_pause);

}  // namespace telmor::components
