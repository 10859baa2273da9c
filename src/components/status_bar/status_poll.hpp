#pragma once

#include <chrono>
#include <functional>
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

// The checkout the user looks at (the effective path), or none for the agent's own.
using CheckoutPath = std::function<std::optional<std::string>()>;

// The parameters of a git action in `cwd`: the checkout is named whenever it is known, so the
// branch shown and the branch switched are those of the checkout the user works in.
Json git_params(const std::optional<std::string>& cwd, Json params = Json::object());

// One pass: services, then the checkout's branch, then the sync state. An answer without data
// leaves its signal as it was; no answer at all (the agent unreachable) empties it, so nothing of
// an agent that is gone is shown as running.
rt::Task<void> poll_status_once(const api::AgentClient& client, StatusSignals out,
                                std::optional<std::string> cwd);

// Passes for ever, the first at once, pausing between them; each pass asks `checkout` anew.
rt::Task<void> poll_status(api::AgentClient client, StatusSignals out, CheckoutPath checkout,
                           std::chrono::milliseconds pause = status_poll_pause);

}  // namespace telmor::components
