#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "api/agent_client.hpp"
#include "base/json.hpp"
#include "base/runtime/task.hpp"
#include "chat/state/contexts.hpp"
#include "pane_grid/pane_node.hpp"

// Starting a chat session from the landing view: a new session with the composer's first
// message, or a chat about one product record with the record as its context.
namespace telmor::pages {

// The model a chat about a record is created with, whatever agent the composer shows.
inline constexpr std::string_view RECORD_CHAT_MODEL = "claude-sonnet-4-20250514";

// What the starts need of the shared state. Everything here outlives the landing view, which
// goes away as soon as its pane takes the session.
struct SessionStartTarget {
    api::AgentClient client;
    chat::ChatStore store;
    ui::Signal<pane_grid::PaneNode> pane_layout;
    pane_grid::PaneId pane_id = 0;
    std::string node_name;
    ui::Signal<std::optional<std::string>> node_error;
};

// The first message of a chat about a record: its kind, title and id, then the record as
// JSON indented by two spaces.
std::string record_chat_message(std::string_view kind, std::string_view title, std::string_view id,
                                const Json& context);

// What the start of a session reports back to the landing view (which may be gone by then:
// writes to its signals are then ignored).
struct StartOutcome {
    ui::Signal<bool> creating;                     // set to false at the end
    ui::Signal<std::optional<std::string>> error;  // "Failed: {}" on a failed creation
};

// Creates a session with `model`, sends `text` as its first message and puts the session into
// the pane. Without a WebSocket the text becomes the session's draft and the banner says why;
// a send that fails ends the turn and the banner says "Send failed: {}".
rt::Task<void> start_new_session(SessionStartTarget target, std::string model,
                                 std::optional<std::string> project_id, std::string text,
                                 StartOutcome outcome);

// Fetches the record, creates a session and sends the record as the first message (a failed
// fetch still opens an empty session); the id leaves `starting` at the end, whatever happened.
rt::Task<void> chat_about_record(SessionStartTarget target, std::string kind, std::string id,
                                 std::string title, std::optional<std::string> project_id,
                                 ui::Signal<std::set<std::string>> starting);

}  // namespace telmor::pages
