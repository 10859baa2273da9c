#pragma once

#include "api/agent_client.hpp"
#include "base/runtime/task.hpp"
#include "chat/state/contexts.hpp"

namespace telmor::chat {

// Fills the application context from the agent: stored preferences (switching to a stored remote
// agent that answers, which then answers the rest), projects, the active project's path and the
// session list. No failure stops it; only a failed session list is shown (in the error banner).
rt::Task<void> load_initial_data(api::AgentClient client, AppContext app, ChatStore store);

}  // namespace telmor::chat
