#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "chat/state/session_state.hpp"
#include "components/sidebar/agent_request.hpp"

// A session's history as the sidebar loads it on a click, and how the loaded messages join the
// state that may have grown while the load was under way.
namespace telmor::components {

AgentRequest history_request(std::string_view session_id);

// "Agent <first eight bytes of the agent id>", cut back to a character boundary; only for a
// message whose metadata holds "pattern" and that names an agent.
std::optional<std::string> agent_label(const api::ChatMessage& message);
chat::UiMessage ui_message_from_history(const api::ChatMessage& message);

// The messages of a history answer, or the failure text the banner shows after
// "Failed to load history: ".
util::Result<std::vector<chat::UiMessage>> read_history(
    const util::Result<api::ActionResponse>& outcome);

// The state after a history load. Without a stored state, a fresh one. With one (the user sent
// a message, or a stream started, while the load waited), the loaded messages come first and
// every stored message the history does not hold follows in its order; the draft, the queue
// and the running turn stay as they are.
chat::SessionState merge_history(const std::optional<chat::SessionState>& stored,
                                 std::vector<chat::UiMessage> loaded);

// The banner after a load succeeded: cleared only when it still shows the text this loader put
// there, so another part's error stays.
std::optional<std::string> banner_after_success(const std::optional<std::string>& banner,
                                                const std::optional<std::string>& own_text);

}  // namespace telmor::components
