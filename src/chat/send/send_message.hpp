#pragma once

#include <string>
#include <vector>

#include "chat/state/contexts.hpp"
#include "chat/types.hpp"

namespace telmor::chat {

// The composer's send: queues the text behind a running turn, or starts a turn (user message
// and "Thinking..." placeholder at once), names the session after its first message and sends
// the turn over the WebSocket from a task. Send failures show in the banner; the turn stays
// open until cancelled or ended by a disconnect.
void send_message(const ChatStore& store, const AppContext& app, const std::string& session_id,
                  const std::string& content, const std::vector<AttachedFile>& files,
                  ui::Signal<std::vector<api::ChatSession>> sessions);

// Names a session after its first message: asks the agent ("chat.sessions.rename") and sets the
// title in `sessions` whatever the agent answered. Runs as a task of its own.
void rename_after_first_message(const api::AgentClient& client, const std::string& session_id,
                                std::string title,
                                ui::Signal<std::vector<api::ChatSession>> sessions);

// The user's stop: ends the turn at once ("Cancelled", cleared after 2 seconds unless replaced)
// and asks the agent to stop it.
void cancel_stream(const ChatStore& store, const std::string& session_id);

}  // namespace telmor::chat
