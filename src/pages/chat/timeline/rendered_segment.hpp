#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "util/markdown_stream.hpp"

namespace telmor::pages {

// The first `size` bytes of a buffer that only grows at its end: the items built from one
// streaming answer share its buffer, each seeing its own length of it, so a chunk copies only
// what it adds.
class SharedText {
  public:
    SharedText() = default;
    explicit SharedText(std::string text)
        : buffer_(std::make_shared<const std::string>(std::move(text))), size_(buffer_->size()) {}
    SharedText(std::shared_ptr<const std::string> buffer, std::size_t size)
        : buffer_(std::move(buffer)), size_(size) {}

    // Valid until the buffer next grows.
    std::string_view view() const {
        return buffer_ ? std::string_view(*buffer_).substr(0, size_) : std::string_view();
    }
    std::size_t size() const { return size_; }
    // The same bytes of the same buffer (checked without reading them).
    bool same_as(const SharedText& other) const {
        return buffer_ == other.buffer_ && size_ == other.size_;
    }

    friend bool operator==(const SharedText& a, const SharedText& b) {
        return a.same_as(b) || a.view() == b.view();
    }
    friend bool operator==(const SharedText& a, std::string_view b) { return a.view() == b; }
    friend std::ostream& operator<<(std::ostream& out, const SharedText& text) {
        return out << text.view();
    }

  private:
    std::shared_ptr<const std::string> buffer_;
    std::size_t size_ = 0;
};

struct UserMessageItem {
    std::string html;  // "" when the message is only attachments
    std::string text;  // what copy and the context menu use
    std::vector<std::string> attachments;
    bool waiting = false;  // queued behind the running turn, not sent yet
    friend bool operator==(const UserMessageItem&, const UserMessageItem&) = default;
};

struct AgentTextItem {
    util::MarkdownBlocks html;  // kept in blocks, so a streamed chunk changes only the last
    SharedText text;
    std::string model;
    std::optional<std::string> label;  // replaces the model's agent name
    std::optional<std::string> thread_id;
    friend bool operator==(const AgentTextItem&, const AgentTextItem&) = default;
};

struct TaskCardItem {
    std::string id;  // the message id
    std::string description;
    std::string status;  // "running", "failed" or "completed"
    std::string agent_label;
    friend bool operator==(const TaskCardItem&, const TaskCardItem&) = default;
};

struct ToolCardItem {
    std::string status_class;
    std::string status_icon;
    std::string intent_icon;
    std::string description;
    std::string duration;  // "" when unknown
    std::string input;     // indented JSON when it parses
    std::string result;
    std::string rich_html;
    bool show_result = false;
    bool show_input = false;
    bool open_by_default = false;
    friend bool operator==(const ToolCardItem&, const ToolCardItem&) = default;
};

// One item of the timeline.
using RenderedSegment = std::variant<UserMessageItem, AgentTextItem, TaskCardItem, ToolCardItem>;

}  // namespace telmor::pages
