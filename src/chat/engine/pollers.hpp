#pragma once

#include <chrono>
#include <string>

#include "api/agent_client.hpp"
#include "base/runtime/task.hpp"
#include "chat/state/contexts.hpp"

namespace telmor::chat {

struct PollTiming {
    std::chrono::milliseconds worktree{5000};
    std::chrono::milliseconds workflow{4000};
};

// Publishes the worktree of the agent's active work session for the active project (path and
// branch), probing a missing worktree once per work session. Runs until cancelled.
rt::Task<void> run_worktree_poller(api::AgentClient client, AppContext app, PollTiming timing = {});

// Stores the workflow position of every session with a running turn, under
// "<process id>-<session id>". While none runs it waits for the store's `workflow_wake` (a turn
// started, the list changed) instead of waking every cycle. Runs until cancelled.
rt::Task<void> run_workflow_poller(api::AgentClient client, std::string process_id, ChatStore store,
                                   PollTiming timing = {});

}  // namespace telmor::chat
