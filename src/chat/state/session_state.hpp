#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "chat/types.hpp"

namespace telmor::chat {

enum class ToolCallStatus : std::uint8_t { Running = 0, Done = 1, Failed = 2 };

struct TextSegment {
    std::string text;
    friend bool operator==(const TextSegment&, const TextSegment&) = default;
};

struct ToolCallSegment {
    std::optional<std::uint64_t> duration_ms;
    std::string tool_name;
    std::optional<std::string> input;  // the tool input as JSON text
    std::optional<std::string> result;
    ToolCallStatus status = ToolCallStatus::Running;
    friend bool operator==(const ToolCallSegment&, const ToolCallSegment&) = default;
};

using MessageSegment = std::variant<TextSegment, ToolCallSegment>;

// A stamp no message content has had before: a view that keeps work per message compares
// stamps instead of texts.
std::uint64_t next_message_revision();

// A message as the timeline shows it.
struct UiMessage {
    std::optional<std::uint64_t> duration_ms;
    std::string id;
    std::string role;
    std::vector<MessageSegment> segments;
    std::optional<std::string> agent_model;  // none: the timeline uses the session's model
    std::optional<std::string> agent_label;  // replaces the model's display name
    std::optional<std::string> thread_id;
    std::uint64_t created_at = 0;  // ms since the epoch; 0 = unknown
    bool is_streaming = false;     // the placeholder of a running turn
    bool waiting = false;          // a queued text not sent yet: shown below the running turn
    // A new message takes a fresh stamp and a copy keeps it; every edit in place calls touch().
    // Equal stamps therefore mean equal content, which views check in constant time.
    std::uint64_t revision = next_message_revision();

    void touch() { revision = next_message_revision(); }

    // The content: two messages with the same fields are equal whatever their stamps.
    friend bool operator==(const UiMessage& a, const UiMessage& b) {
        return a.duration_ms == b.duration_ms && a.id == b.id && a.role == b.role &&
               a.segments == b.segments && a.agent_model == b.agent_model &&
               a.agent_label == b.agent_label && a.thread_id == b.thread_id &&
               a.created_at == b.created_at && a.is_streaming == b.is_streaming &&
               a.waiting == b.waiting;
    }
};

// A text typed while a turn ran. Its user message is already shown (under `message_id`);
// the text and its attachments are sent when its turn comes.
struct QueuedMessage {
    std::string text;
    std::vector<AttachedFile> attachments;
    std::string message_id;
    friend bool operator==(const QueuedMessage&, const QueuedMessage&) = default;
};

// What a run of writes did to a session's messages, each index as of its own write.
struct MessageChanges {
    std::vector<std::size_t> changed;   // messages changed in place, latest write first
    std::vector<std::size_t> inserted;  // where a message was inserted, latest write first
    friend bool operator==(const MessageChanges&, const MessageChanges&) = default;
};

// Which message each of the last writes to a session changed, for views that keep work per
// message: a write recorded here changed that message alone (none: no message), or inserted
// that one message and moved those after it, besides fields other than the messages. A write
// not recorded (every other kind of edit) may have changed anything. Writes are counted by the
// session's signal.
class MessageEdits {
  public:
    static constexpr std::size_t kNoMessage = static_cast<std::size_t>(-1);

    void record(std::uint64_t write, std::size_t index);
    void record_inserted(std::uint64_t write, std::size_t index);
    // What the writes after `seen` up to `now` did; none when a write in between was not
    // recorded.
    std::optional<MessageChanges> since(std::uint64_t seen, std::uint64_t now) const;

    // Bookkeeping, not content: two states with the same fields are equal whatever it holds.
    friend bool operator==(const MessageEdits&, const MessageEdits&) { return true; }

  private:
    struct Edit {
        std::uint64_t write = 0;
        std::size_t index = 0;
        bool inserted = false;
    };
    void keep(Edit edit);
    static constexpr std::size_t kKept = 64;
    std::vector<Edit> recent_;  // oldest first
};

// The session's message ids, counted, so that a message arriving from a broadcast is known as a
// duplicate without walking the session. The mutations that insert or remove messages keep it
// up to date; a list filled or replaced any other way (history, a state built whole) is indexed
// again on its next lookup, noticed by its length or by reset().
class MessageIds {
  public:
    bool contains(const std::vector<UiMessage>& messages, std::string_view id) const;
    // `messages[at]` was just inserted.
    void inserted(const std::vector<UiMessage>& messages, std::size_t at);
    // A message with `id` was just removed from `messages`.
    void erased(const std::vector<UiMessage>& messages, const std::string& id);
    // The list was changed in a way not told here: index it again when next asked.
    void reset() { indexed_ = kStale; }
    // Messages read to build the index so far (for tests).
    std::size_t entries_indexed() const { return entries_indexed_; }

    // Bookkeeping, not content: two states with the same fields are equal whatever it holds.
    friend bool operator==(const MessageIds&, const MessageIds&) { return true; }

  private:
    static constexpr std::size_t kStale = static_cast<std::size_t>(-1);
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    // A cache of the list: filled on a const lookup.
    mutable std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> counts_;
    mutable std::size_t indexed_ = kStale;  // the list's length the counts describe
    mutable std::size_t entries_indexed_ = 0;
};

// A turn the user stopped whose end the agent has not reported yet, with its answer: the end
// gives that answer its real duration.
struct CancelledTurn {
    std::string request_id;
    std::string message_id;
    friend bool operator==(const CancelledTurn&, const CancelledTurn&) = default;
};

// One session's view state.
struct SessionState {
    std::vector<UiMessage> messages;
    std::string status_text;
    bool cancelled = false;  // the status is the user's stop, not one the agent's events gave
    std::vector<QueuedMessage> queued;  // oldest first
    std::string draft;
    std::optional<std::string> current_request_id;
    bool is_streaming = false;
    std::vector<CancelledTurn> cancelled_turns;  // oldest first, a few at most
    MessageEdits message_edits;
    MessageIds message_ids;

    // Every write of the status line goes through here, so `cancelled` never outlives the
    // status it describes.
    void set_status(std::string text, bool by_stop = false) {
        status_text = std::move(text);
        cancelled = by_stop;
    }
    friend bool operator==(const SessionState&, const SessionState&) = default;
};

}  // namespace telmor::chat
