#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/state/session_state.hpp"
#include "pages/chat/timeline/rendered_segment.hpp"

namespace telmor::pages {

// A message's items cost Markdown conversions, JSON re-serialisation and highlighting; they
// are remembered with a fingerprint of the message, so a streamed chunk rebuilds only the
// message it touched. The fingerprint holds what the store's edits change (ids, roles, flags,
// segment kinds and sizes, tool states, and the ends of every text), without a copy of the text.
struct MessagePrint {
    std::string id;
    std::string role;
    bool is_streaming = false;
    std::optional<std::string> agent_model;
    std::optional<std::string> agent_label;
    std::optional<std::string> thread_id;
    std::vector<std::uint64_t> segments;  // a few words per segment
    friend bool operator==(const MessagePrint&, const MessagePrint&) = default;
};
MessagePrint message_print(const chat::UiMessage& message);

// Turns a session's messages into the timeline's items.
class TimelineItems {
  public:
    // Brings the items up to date with `messages`; the work is proportional to the messages
    // that changed since the last call (for a streamed chunk: the last one).
    void update(const std::vector<chat::UiMessage>& messages, std::string_view session_model);

    // Immutable items: an item that was not rebuilt keeps its pointer.
    using Item = std::shared_ptr<const RenderedSegment>;
    const std::vector<Item>& items() const { return items_; }
    // The first item rebuilt by the last update (== items().size() when none was).
    std::size_t first_rebuilt() const { return first_rebuilt_; }
    // The streaming flag of the last message that was not skipped.
    bool last_streaming() const { return last_streaming_; }
    // Messages rebuilt by the last update (for tests and benchmarks).
    std::size_t rebuilt_last_update() const { return rebuilt_; }

  private:
    struct TextMemo {
        std::string text;
        std::string html;
    };
    struct CardMemo {
        std::uint64_t print = 0;
        ToolCardItem card;
    };
    struct Entry {
        MessagePrint print;
        std::string session_model;  // the model the agent items were drawn for
        std::size_t first_item = 0;
        std::size_t item_count = 0;
        bool skipped = false;
        std::vector<TextMemo> texts;
        std::vector<CardMemo> cards;
    };

    void build(const chat::UiMessage& message, std::string_view session_model, Entry& entry);

    std::vector<Entry> entries_;
    void push(RenderedSegment item) {
        items_.push_back(std::make_shared<const RenderedSegment>(std::move(item)));
    }

    std::vector<Item> items_;
    std::size_t first_rebuilt_ = 0;
    bool last_streaming_ = false;
    std::size_t rebuilt_ = 0;
};

// The items of a list of messages, built from scratch (what TimelineItems keeps up to date).
std::vector<RenderedSegment> build_items(const std::vector<chat::UiMessage>& messages,
                                         std::string_view session_model);

}  // namespace telmor::pages
