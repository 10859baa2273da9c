/*
 * Turns a chat.history answer into UI messages and joins them with any state the session gained
 * during the load; the session row's loader calls read_history, then merge_history, then
 * banner_after_success.
 */
#include "components/sidebar/session_history.hpp"

#include <unordered_set>

#include "base/utf8.hpp"
#include "chat/state/history.hpp"

namespace telmor::components {

AgentRequest history_request(std::string_view session_id) {
    // Sends limit 100 with the session id.
    return {"chat.history", Json{{"session_id", std::string(session_id)}, {"limit", 100}}};
}

std::optional<std::string> agent_label(const api::ChatMessage& message) {
    if (!message.metadata || !message.metadata->is_object() ||
        !message.metadata->contains("pattern") || !message.agent_id)
        return std::nullopt;
    return "Agent " + std::string(utf8_prefix(*message.agent_id, 8));
}

chat::UiMessage ui_message_from_history(const api::ChatMessage& message) {
    chat::UiMessage ui;
    ui.id = message.id;
    ui.role = message.role;
    ui.segments = chat::segments_from_history(message.content, message.metadata);
    ui.agent_label = agent_label(message);
    ui.thread_id = message.thread_id;
    return ui;
}

util::Result<std::vector<chat::UiMessage>> read_history(
    const util::Result<api::ActionResponse>& outcome) {
    // A transport failure passes its own text; a refused answer without error text reads "Unknown
    // error".
    if (!outcome)
        return util::fail(outcome.error());
    const auto& answer = *outcome;
    if (!answer.success)
        return util::fail(answer.error.value_or("Unknown error"));
    if (!answer.data)
        return util::fail("No data");
    std::vector<chat::UiMessage> messages;
    // Data that is not an object, or that has no "messages", is an empty history, not a failure.
    if (!answer.data->is_object())
        return messages;
    auto member = answer.data->find("messages");
    if (member == answer.data->end())
        return messages;
    auto read = api::read_chat_messages(*member);
    if (!read)
        return util::fail("Failed to parse messages: " + read.error());
    messages.reserve(read->size());
    for (const auto& message : *read)
        messages.push_back(ui_message_from_history(message));
    return messages;
}

chat::SessionState merge_history(const std::optional<chat::SessionState>& stored,
                                 std::vector<chat::UiMessage> loaded) {
    if (!stored) {
        chat::SessionState fresh;
        fresh.messages = std::move(loaded);
        return fresh;
    }
    // Copying the stored state keeps its other fields; only messages and message_ids change.
    chat::SessionState merged = *stored;
    std::unordered_set<std::string> in_history;
    for (const auto& message : loaded)
        in_history.insert(message.id);
    merged.messages = std::move(loaded);
    merged.message_ids.reset();
    // Example: loaded a,b and stored b,c give a,b,c; c is kept because the history did not hold
    // it.
    for (const auto& message : stored->messages)
        if (!in_history.contains(message.id))
            merged.messages.push_back(message);
    return merged;
}

std::optional<std::string> banner_after_success(const std::optional<std::string>& banner,
                                                const std::optional<std::string>& own_text) {
    // Only an exact match with this loader's own text clears the banner; no banner or no own text
    // leaves it unchanged.
    if (banner && own_text && *banner == *own_text)
        return std::nullopt;
    return banner;
}

}  // namespace telmor::components
