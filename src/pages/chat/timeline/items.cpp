#include "pages/chat/timeline/items.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "pages/chat/timeline/tool_card.hpp"
#include "chat/tools/presentation.hpp"
#include "util/markdown.hpp"

namespace telmor::pages {

namespace {

constexpr std::string_view kStarted = "[Task started]";
constexpr std::string_view kFailed = "[Task failed]";
constexpr std::string_view kCompleted = "[Task completed]";
constexpr std::string_view kAttached = "[Attached: ";

bool is_blank(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

std::string_view trim(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\n\r\f\v");
    if (begin == std::string_view::npos)
        return {};
    const auto end = text.find_last_not_of(" \t\n\r\f\v");
    return text.substr(begin, end - begin + 1);
}

std::string_view strip_leading(std::string_view text, std::string_view marker) {
    while (text.starts_with(marker))
        text.remove_prefix(marker.size());
    return text;
}

// Up to eight bytes of `text` at `from` as one word.
std::uint64_t word_at(std::string_view text, std::size_t from) {
    std::uint64_t word = 0;
    if (from < text.size())
        std::memcpy(&word, text.data() + from, std::min<std::size_t>(8, text.size() - from));
    return word;
}

// Size and both ends of a text: an append, a cut or a replacement of another length shows.
void print_text(std::string_view text, std::vector<std::uint64_t>& out) {
    out.push_back(text.size());
    out.push_back(word_at(text, 0) ^ (word_at(text, text.size() >= 8 ? text.size() - 8 : 0) << 1));
}

void print_optional(const std::optional<std::string>& text, std::vector<std::uint64_t>& out) {
    if (!text) {
        out.push_back(~std::uint64_t{0});
        return;
    }
    print_text(*text, out);
}

void print_segments(const std::vector<chat::MessageSegment>& segments,
                    std::vector<std::uint64_t>& out) {
    out.clear();
    for (const auto& segment : segments) {
        if (const auto* text = std::get_if<chat::TextSegment>(&segment)) {
            out.push_back(0);
            print_text(text->text, out);
            continue;
        }
        const auto& call = std::get<chat::ToolCallSegment>(segment);
        out.push_back(1 + static_cast<std::uint64_t>(call.status));
        out.push_back(call.duration_ms ? *call.duration_ms : ~std::uint64_t{0});
        print_text(call.tool_name, out);
        print_optional(call.input, out);
        print_optional(call.result, out);
    }
}

// The fingerprint of one tool segment, to reuse its card while later text streams in.
std::uint64_t card_print(const chat::ToolCallSegment& call) {
    std::vector<std::uint64_t> words;
    print_segments({chat::MessageSegment(call)}, words);
    std::uint64_t h = 1469598103934665603ull;
    for (auto w : words)
        h = (h ^ w) * 1099511628211ull;
    return h;
}

// The same segments as `print` was made from.
bool same_segments(const std::vector<chat::MessageSegment>& segments,
                   const std::vector<std::uint64_t>& print, std::vector<std::uint64_t>& scratch) {
    print_segments(segments, scratch);
    return scratch == print;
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

std::optional<UserMessageItem> user_message(const chat::UiMessage& m,
                                            const std::function<std::string(std::string)>& md) {
    std::string text;
    for (const auto& segment : m.segments) {
        if (const auto* t = std::get_if<chat::TextSegment>(&segment))
            text += t->text;
    }
    if (is_blank(text))
        return std::nullopt;
    UserMessageItem item;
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
    item.text = trim(std::string_view(text).substr(close + 1));
    if (!item.text.empty())
        item.html = md(item.text);
    return item;
}

}  // namespace

MessagePrint message_print(const chat::UiMessage& message) {
    MessagePrint print{message.id,
                       message.role,
                       message.is_streaming,
                       message.agent_model,
                       message.agent_label,
                       message.thread_id,
                       {}};
    print_segments(message.segments, print.segments);
    return print;
}

void TimelineItems::build(const chat::UiMessage& m, std::string_view session_model, Entry& entry) {
    ++rebuilt_;
    entry.print = message_print(m);
    entry.session_model = session_model;
    entry.first_item = items_.size();
    entry.skipped = !m.is_streaming && m.segments.empty();
    // Conversions of this message's texts, reused when the same text comes again (the texts
    // before the one that is streaming).
    std::vector<TextMemo> texts = std::move(entry.texts);
    std::vector<CardMemo> cards = std::move(entry.cards);
    entry.texts.clear();
    entry.cards.clear();
    auto md = [&](std::string text) {
        const std::size_t at = entry.texts.size();
        std::string html = at < texts.size() && texts[at].text == text ? std::move(texts[at].html)
                                                                       : util::md_to_html(text);
        entry.texts.push_back({std::move(text), html});
        return html;
    };
    if (!entry.skipped) {
        if (auto card = task_card(m)) {
            push(std::move(*card));
        } else if (m.role == "user") {
            if (auto item = user_message(m, md))
                push(std::move(*item));
        } else {
            const std::string model = m.agent_model ? *m.agent_model : std::string(session_model);
            std::string buffer;
            auto flush = [&] {
                if (is_blank(buffer))
                    return;
                AgentTextItem item;
                item.html = md(buffer);
                item.text = std::move(buffer);
                item.model = model;
                item.label = m.agent_label;
                item.thread_id = m.thread_id;
                push(std::move(item));
                buffer.clear();
            };
            for (const auto& segment : m.segments) {
                if (const auto* text = std::get_if<chat::TextSegment>(&segment)) {
                    buffer += text->text;
                    continue;
                }
                const auto& call = std::get<chat::ToolCallSegment>(segment);
                const auto short_name = chat::short_tool_name(call.tool_name);
                const auto visibility = chat::tool_visibility(short_name, call.input);
                if (visibility == chat::ToolVisibility::Hidden)
                    continue;
                flush();
                const std::uint64_t print = card_print(call);
                const std::size_t at = entry.cards.size();
                ToolCardItem card = at < cards.size() && cards[at].print == print
                                        ? std::move(cards[at].card)
                                        : build_tool_card(call, short_name, visibility);
                entry.cards.push_back({print, card});
                push(std::move(card));
            }
            flush();
        }
    }
    entry.item_count = items_.size() - entry.first_item;
}

void TimelineItems::update(const std::vector<chat::UiMessage>& messages,
                           std::string_view session_model) {
    rebuilt_ = 0;
    // The first message that is not as it was; everything before it keeps its items.
    std::size_t first_changed = 0;
    std::vector<std::uint64_t> scratch;
    const std::size_t common = std::min(messages.size(), entries_.size());
    while (first_changed < common) {
        const auto& m = messages[first_changed];
        const auto& e = entries_[first_changed];
        const bool same =
            e.print.id == m.id && e.print.role == m.role &&
            e.print.is_streaming == m.is_streaming && e.print.agent_model == m.agent_model &&
            e.print.agent_label == m.agent_label && e.print.thread_id == m.thread_id &&
            (m.agent_model || e.session_model == session_model) &&
            same_segments(m.segments, e.print.segments, scratch);
        if (!same)
            break;
        ++first_changed;
    }
    const std::size_t keep_items =
        first_changed < entries_.size() ? entries_[first_changed].first_item : items_.size();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(keep_items), items_.end());
    first_rebuilt_ = keep_items;
    entries_.resize(messages.size());
    for (std::size_t i = first_changed; i < messages.size(); ++i)
        build(messages[i], session_model, entries_[i]);
    last_streaming_ = false;
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
        if (!it->skipped) {
            last_streaming_ = it->print.is_streaming;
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
