#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "chat/state/session_state.hpp"
#include "pages/chat/timeline/item_key.hpp"
#include "pages/chat/timeline/rendered_segment.hpp"
#include "util/markdown_stream.hpp"

namespace telmor::pages {

// Turns a session's messages into the timeline's items.
class TimelineItems {
  public:
    // Brings the items up to date with `messages`; only the messages whose revision changed
    // since the last call are rebuilt (for a streamed chunk: the last one). `changes`, when
    // given, holds every position whose message may have changed in place or was inserted since
    // the last call (no message removed): the messages before the first of them are not looked
    // at.
    void update(const std::vector<chat::UiMessage>& messages, std::string_view session_model,
                const chat::MessageChanges* changes = nullptr);

    // Immutable items: an item that was not rebuilt keeps its pointer.
    using Item = std::shared_ptr<const RenderedSegment>;
    const std::vector<Item>& items() const { return items_; }
    // Each item's identity, in the same order.
    const std::vector<ItemKey>& keys() const { return keys_; }
    // The first item rebuilt by the last update (== items().size() when none was).
    std::size_t first_rebuilt() const { return first_rebuilt_; }
    // The streaming flag of the last message that was not skipped.
    bool last_streaming() const { return last_streaming_; }
    // Messages rebuilt by the last update (for tests and benchmarks).
    std::size_t rebuilt_last_update() const { return rebuilt_; }
    // Messages whose stamps the last update compared (for tests and benchmarks).
    std::size_t visited_last_update() const { return visited_; }
    // Bytes of Markdown converted by the last update.
    std::size_t converted_last_update() const { return converted_; }
    // Bytes of message text the last update copied into items.
    std::size_t copied_last_update() const { return copied_; }

  private:
    // What is kept of a message between updates: its stamp (equal stamps, equal content) and
    // where its items are. The items themselves serve as the memo of the Markdown conversions
    // and cards when the message is rebuilt, so nothing else holds a copy of its text.
    struct Entry {
        std::string message_id;
        std::size_t occurrence = 0;
        std::uint64_t revision = 0;
        bool is_streaming = false;
        bool skipped = false;
        std::size_t first_item = 0;
        std::size_t item_count = 0;
        std::vector<std::uint64_t> card_prints;     // one per card, in order
        std::vector<util::MarkdownStream> streams;  // one per run of text, while streaming
        // One per run of text, while streaming: the buffer its items share, extended in place.
        std::vector<std::shared_ptr<std::string>> run_texts;
    };

    SharedText run_text(Entry& entry, std::size_t at, std::span<const std::string_view> pieces,
                        std::size_t size, bool streaming);

    void build(const chat::UiMessage& message, std::span<const Item> before, Entry& entry);
    void push(RenderedSegment item) {
        items_.push_back(std::make_shared<const RenderedSegment>(std::move(item)));
    }
    void push_keys(const Entry& entry);

    std::vector<Entry> entries_;
    std::vector<Item> items_;
    std::vector<ItemKey> keys_;
    // How many entries carry each message id (ids are unique but for faulty histories).
    std::unordered_map<std::string, std::size_t> id_counts_;
    std::string session_model_;
    std::size_t first_rebuilt_ = 0;
    bool last_streaming_ = false;
    std::size_t rebuilt_ = 0;
    std::size_t converted_ = 0;
    std::size_t visited_ = 0;
    std::size_t copied_ = 0;
};

// The items of a list of messages, built from scratch (what TimelineItems keeps up to date).
std::vector<RenderedSegment> build_items(const std::vector<chat::UiMessage>& messages,
                                         std::string_view session_model);

}  // namespace telmor::pages
