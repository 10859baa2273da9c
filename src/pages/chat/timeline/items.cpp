#include "pages/chat/timeline/items.hpp"

#include <algorithm>
#include <functional>
#include <utility>

#include "base/white_space.hpp"
#include "chat/tools/presentation.hpp"
#include "pages/chat/timeline/tool_card.hpp"
#include "util/markdown.hpp"

namespace telmor::pages {

namespace {

constexpr std::string_view kStarted = "[Task started]";
constexpr std::string_view kFailed = "[Task failed]";
constexpr std::string_view kCompleted = "[Task completed]";
constexpr std::string_view kAttached = "[Attached: ";

bool is_blank(std::string_view text) {
    return trim_white_space(text).empty();
}

std::string_view strip_leading(std::string_view text, std::string_view marker) {
    while (text.starts_with(marker))
        text.remove_prefix(marker.size());
    return text;
}

// A hash of a tool call's whole content, to reuse its card while later text streams into the
// same message. Hashing is linear in the call's size, and only the rebuilt message's calls are
// hashed.
std::uint64_t card_print(const chat::ToolCallSegment& call) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::uint64_t word) { h = (h ^ word) * 1099511628211ull; };
    auto mix_text = [&](const std::optional<std::string>& text) {
        mix(text ? std::hash<std::string_view>{}(*text) : 0);
        mix(text ? text->size() + 1 : 0);
    };
    mix(static_cast<std::uint64_t>(call.status));
    mix(call.duration_ms ? *call.duration_ms + 1 : 0);
    mix(std::hash<std::string_view>{}(call.tool_name));
    mix_text(call.input);
    mix_text(call.result);
    return h;
}

std::optional<TaskCardItem> task_card(const chat::UiMessage& m) {
    if (m.role != "system" && m.role != "assistant")
        return std::nullopt;
    if (m.segments.empty())
        return std::nullopt;
    const auto* first = std::get_if<chat::TextSegment>(&m.segments.front());
    if (first == nullptr)
        return std::nullopt;
    std::string_view text = first->text;
    TaskCardItem card;
    card.id = m.id;
    card.agent_label = m.agent_label.value_or("");
    if (text.size() >= 13 && (text.starts_with(kStarted) || text.starts_with(kFailed))) {
        card.status = text.starts_with(kStarted) ? "running" : "failed";
        card.description = strip_leading(strip_leading(text, "[Task started] "), "[Task failed] ");
        return card;
    }
    if (m.role == "assistant" && text.size() >= 16 && text.starts_with(kCompleted)) {
        card.status = "completed";
        card.description = strip_leading(text, "[Task completed] ");
        return card;
    }
    return std::nullopt;
}

std::optional<UserMessageItem> user_message(
    const chat::UiMessage& m, const std::function<std::string(const std::string&)>& md) {
    std::string text;
    for (const auto& segment : m.segments) {
        if (const auto* t = std::get_if<chat::TextSegment>(&segment))
            text += t->text;
    }
    if (is_blank(text))
        return std::nullopt;
    UserMessageItem item;
    item.waiting = m.waiting;
    const auto close = text.size() >= kAttached.size() && text.starts_with(kAttached)
                           ? text.find(']', kAttached.size())
                           : std::string::npos;
    if (close == std::string::npos) {
        item.html = md(text);
        item.text = std::move(text);
        return item;
    }
    std::string_view names =
        std::string_view(text).substr(kAttached.size(), close - kAttached.size());
    for (;;) {
        const auto comma = names.find(", ");
        item.attachments.emplace_back(names.substr(0, comma));
        if (comma == std::string_view::npos)
            break;
        names.remove_prefix(comma + 2);
    }
    item.text = trim_white_space(std::string_view(text).substr(close + 1));
    if (!item.text.empty())
        item.html = md(item.text);
    return item;
}

}  // namespace

void TimelineItems::push_keys(const Entry& entry) {
    for (std::size_t i = 0; i < entry.item_count; ++i)
        keys_.push_back(ItemKey{entry.message_id, entry.occurrence, i});
}

namespace {

// Appends the bytes [from, to) of the text made of `pieces` to `out`.
void append_range(std::span<const std::string_view> pieces, std::size_t from, std::size_t to,
                  std::string& out) {
    std::size_t offset = 0;
    for (const auto piece : pieces) {
        const std::size_t end = offset + piece.size();
        if (end > from && offset < to) {
            const std::size_t begin = std::max(from, offset);
            out.append(piece.substr(begin - offset, std::min(to, end) - begin));
        }
        offset = end;
        if (offset >= to)
            break;
    }
}

bool is_blank(std::span<const std::string_view> pieces) {
    return std::all_of(pieces.begin(), pieces.end(),
                       [](std::string_view piece) { return is_blank(piece); });
}

// The bytes before the end of a run's buffer that its next text must repeat to extend it (an
// answer only grows: checking all of it would cost with the square of the answer).
constexpr std::size_t kChecked = 64;

}  // namespace

SharedText TimelineItems::run_text(Entry& entry, std::size_t at,
                                   std::span<const std::string_view> pieces, std::size_t size,
                                   bool streaming) {
    if (!streaming) {
        // Once: the item keeps a buffer of its own size.
        std::string text;
        text.reserve(size);
        append_range(pieces, 0, size, text);
        copied_ += size;
        return SharedText(std::move(text));
    }
    if (entry.run_texts.size() <= at)
        entry.run_texts.resize(at + 1);
    auto& buffer = entry.run_texts[at];
    bool extends = buffer && buffer->size() <= size;
    if (extends) {
        const std::size_t checked = std::min(kChecked, buffer->size());
        std::string tail;
        append_range(pieces, buffer->size() - checked, buffer->size(), tail);
        extends = std::string_view(*buffer).substr(buffer->size() - checked) == tail;
    }
    // Bytes the items built before may show are never changed: a text that is not this one
    // extended starts a buffer of its own.
    if (!extends)
        buffer = std::make_shared<std::string>();
    copied_ += size - buffer->size();
    append_range(pieces, buffer->size(), size, *buffer);
    return SharedText(buffer, size);
}

void TimelineItems::build(const chat::UiMessage& m, std::span<const Item> before, Entry& entry) {
    ++rebuilt_;
    entry.message_id = m.id;
    entry.revision = m.revision;
    entry.is_streaming = m.is_streaming;
    entry.first_item = items_.size();
    entry.skipped = !m.is_streaming && m.segments.empty();
    // The message's items before this change: a text converted then is not converted again
    // (the texts before the one that is streaming), and an item that did not change is kept as
    // it was (its pointer too, so the list knows it did not change).
    std::vector<const UserMessageItem*> old_users;
    std::vector<Item> old_agents;
    std::vector<Item> old_cards;
    for (const auto& item : before) {
        if (const auto* user = std::get_if<UserMessageItem>(item.get())) {
            old_users.push_back(user);
        } else if (std::holds_alternative<AgentTextItem>(*item)) {
            old_agents.push_back(item);
        } else if (std::holds_alternative<ToolCardItem>(*item)) {
            old_cards.push_back(item);
        }
    }
    auto md = [&](const std::string& text) {
        if (!old_users.empty() && old_users.front()->text == text)
            return old_users.front()->html;
        converted_ += text.size();
        return util::md_to_html(text);
    };
    // A streaming message's runs of text grow at their ends: each keeps a converter that
    // converts only what the new text can still change. Once the message is done the
    // converters give their last blocks and go.
    auto agent_md = [&](std::size_t at, const SharedText& text,
                        const AgentTextItem* old) -> util::MarkdownBlocks {
        // Once the message is done, text that only waited while it streamed is converted.
        if (old && (old->text.same_as(text) || (!m.is_streaming && old->text == text)) &&
            (m.is_streaming || old->html.complete()))
            return old->html;
        if (m.is_streaming || at < entry.streams.size()) {
            if (at >= entry.streams.size())
                entry.streams.resize(at + 1);
            util::MarkdownBlocks blocks = entry.streams[at].update(text.view(), m.is_streaming);
            converted_ += entry.streams[at].converted_bytes();
            return blocks;
        }
        // In blocks, as a streamed answer ends: the page gets the same elements either way.
        converted_ += text.size();
        util::MarkdownStream whole;
        return whole.update(text.view());
    };
    const std::vector<std::uint64_t> old_prints = std::move(entry.card_prints);
    entry.card_prints.clear();
    if (!entry.skipped) {
        if (auto card = task_card(m)) {
            push(std::move(*card));
        } else if (m.role == "user") {
            if (auto item = user_message(m, md))
                push(std::move(*item));
        } else {
            const std::string model = m.agent_model ? *m.agent_model : session_model_;
            // The run of text being gathered: the message's own texts, not copies.
            std::vector<std::string_view> pieces;
            std::size_t run_size = 0;
            std::size_t runs = 0;
            auto flush = [&] {
                if (is_blank(pieces))
                    return;  // blank text joins the next run
                const std::size_t at = runs++;
                SharedText text = run_text(entry, at, pieces, run_size, m.is_streaming);
                pieces.clear();
                run_size = 0;
                const auto* old =
                    at < old_agents.size() ? &std::get<AgentTextItem>(*old_agents[at]) : nullptr;
                if (old && m.is_streaming && old->text.same_as(text) && old->model == model &&
                    old->label == m.agent_label && old->thread_id == m.thread_id) {
                    items_.push_back(old_agents[at]);
                    return;
                }
                AgentTextItem item;
                item.html = agent_md(at, text, old);
                item.text = std::move(text);
                item.model = model;
                item.label = m.agent_label;
                item.thread_id = m.thread_id;
                push(std::move(item));
            };
            for (const auto& segment : m.segments) {
                if (const auto* text = std::get_if<chat::TextSegment>(&segment)) {
                    pieces.emplace_back(text->text);
                    run_size += text->text.size();
                    continue;
                }
                const auto& call = std::get<chat::ToolCallSegment>(segment);
                const auto short_name = chat::short_tool_name(call.tool_name);
                const auto visibility = chat::tool_visibility(short_name, call.input);
                if (visibility == chat::ToolVisibility::Hidden)
                    continue;
                flush();
                const std::uint64_t print = card_print(call);
                const std::size_t at = entry.card_prints.size();
                entry.card_prints.push_back(print);
                const bool same =
                    at < old_prints.size() && at < old_cards.size() && old_prints[at] == print;
                if (same)
                    items_.push_back(old_cards[at]);
                else
                    push(build_tool_card(call, short_name, visibility));
            }
            flush();
            entry.run_texts.resize(runs);
        }
    }
    entry.item_count = items_.size() - entry.first_item;
    if (!m.is_streaming) {
        entry.streams.clear();
        entry.run_texts.clear();
    }
}

void TimelineItems::update(const std::vector<chat::UiMessage>& messages,
                           std::string_view session_model, const chat::MessageChanges* changes) {
    rebuilt_ = 0;
    converted_ = 0;
    visited_ = 0;
    copied_ = 0;
    std::size_t first_changed = 0;
    if (session_model != session_model_) {
        session_model_ = session_model;  // drawn into the agent items: all are rebuilt
        entries_.clear();
        items_.clear();
        keys_.clear();
        id_counts_.clear();
    }
    const std::size_t common = std::min(messages.size(), entries_.size());
    if (changes != nullptr && messages.size() == entries_.size() + changes->inserted.size()) {
        // Nothing before the first message inserted or changed has moved.
        first_changed = common;
        for (std::size_t i : changes->inserted)
            first_changed = std::min(first_changed, i);
        for (std::size_t i : changes->changed) {
            ++visited_;
            if (i < first_changed && entries_[i].revision != messages[i].revision)
                first_changed = i;
        }
    } else {
        while (first_changed < common &&
               entries_[first_changed].revision == messages[first_changed].revision) {
            ++visited_;
            ++first_changed;
        }
    }
    const std::size_t keep_items =
        first_changed < entries_.size() ? entries_[first_changed].first_item : items_.size();
    std::vector<Item> old(items_.begin() + static_cast<std::ptrdiff_t>(keep_items), items_.end());
    std::vector<ItemKey> old_keys(
        std::make_move_iterator(keys_.begin() + static_cast<std::ptrdiff_t>(keep_items)),
        std::make_move_iterator(keys_.end()));
    items_.resize(keep_items);
    keys_.resize(keep_items);
    first_rebuilt_ = keep_items;
    for (std::size_t i = first_changed; i < entries_.size(); ++i) {
        auto count = id_counts_.find(entries_[i].message_id);
        if (--count->second == 0)
            id_counts_.erase(count);
    }
    std::vector<Entry> old_entries(
        std::make_move_iterator(entries_.begin() + static_cast<std::ptrdiff_t>(first_changed)),
        std::make_move_iterator(entries_.end()));
    entries_.resize(first_changed);
    // Messages after the first change keep their items when their stamp matches their old
    // entry (an edit in the middle rebuilds that message only). Where messages came or went, an
    // old entry follows its message by id, so a message inserted in front of a streaming answer
    // leaves the answer's items and converters where they are.
    std::size_t k = 0;  // the next old entry
    for (std::size_t i = first_changed; i < messages.size(); ++i) {
        const std::size_t messages_left = messages.size() - i;
        while (old_entries.size() - k > messages_left &&
               old_entries[k].message_id != messages[i].id)
            ++k;  // its message is gone
        const bool paired =
            k < old_entries.size() && (old_entries[k].message_id == messages[i].id ||
                                       old_entries.size() - k >= messages_left);
        Entry entry = paired ? std::move(old_entries[k++]) : Entry{};
        std::span<const Item> before;
        if (paired) {
            before =
                std::span<const Item>(old).subspan(entry.first_item - keep_items, entry.item_count);
        }
        ++visited_;
        if (paired && entry.revision == messages[i].revision) {
            entry.first_item = items_.size();
            items_.insert(items_.end(), before.begin(), before.end());
        } else {
            build(messages[i], before, entry);
        }
        entry.occurrence = id_counts_[entry.message_id]++;
        push_keys(entry);
        entries_.push_back(std::move(entry));
    }
    // An item rebuilt as it was (the same item under the same key at the same place) is no
    // change to the list: a chunk then changes the streamed text's item alone, not the cards and
    // texts before it in its message.
    while (first_rebuilt_ < items_.size() && first_rebuilt_ - keep_items < old.size() &&
           items_[first_rebuilt_] == old[first_rebuilt_ - keep_items] &&
           keys_[first_rebuilt_] == old_keys[first_rebuilt_ - keep_items])
        ++first_rebuilt_;
    last_streaming_ = false;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->skipped) {
            last_streaming_ = it->is_streaming;
            break;
        }
    }
}
std::vector<RenderedSegment> build_items(const std::vector<chat::UiMessage>& messages,
                                         std::string_view session_model) {
    TimelineItems built;
    built.update(messages, session_model);
    std::vector<RenderedSegment> out;
    for (const auto& item : built.items())
        out.push_back(*item);
    return out;
}

}  // namespace telmor::pages
