#include "pages/chat/timeline/timeline_item.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/utf8.hpp"
#include "chat/agents.hpp"
#include "pages/chat/timeline/clipboard_script.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"

namespace telmor::pages {

using ui::Element;

namespace {

constexpr const char* kCopyIcon =
    "<svg width='14' height='14' viewBox='0 0 24 24' fill='none' stroke='currentColor' "
    "stroke-width='2'><rect x='9' y='9' width='13' height='13' rx='2'/><path d='M5 15H4a2 2 0 0 "
    "1-2-2V4a2 2 0 0 1 2-2h9a2 2 0 0 1 2 2v1'/></svg>";

// The text copy and the context menu act on; read when they are used, so a render copies no
// text into its listeners.
std::string_view item_text(const RenderedSegment& item) {
    if (const auto* user = std::get_if<UserMessageItem>(&item))
        return user->text;
    return std::get<AgentTextItem>(item).text.view();
}

using ItemPtr = std::shared_ptr<const RenderedSegment>;

auto open_menu(std::shared_ptr<const ItemActions> actions, ItemPtr item) {
    return [actions = std::move(actions), item = std::move(item)](ui::Event& e) {
        e.prevent_default();
        actions->menu_x.set(e.client_x());
        actions->menu_y.set(e.client_y());
        actions->menu_text.set(std::string(item_text(*item)));
        actions->menu_open.set(true);
    };
}

Element copy_actions(const std::shared_ptr<const ItemActions>& actions, const ItemPtr& item) {
    auto page = ui::use_page();
    return ui::div()
        .cls("chat-msg-actions")
        .child(ui::button()
                   .cls("msg-copy-btn")
                   .attr("title", "Copy")
                   .on("click",
                       [page, item] {
                           // The result is not observed: a failed copy leaves the clipboard as it
                           // was.
                           ui::spawn([page, script = clipboard_write_script(item_text(*item))]()
                                         -> rt::Task<void> { co_await page.eval(script); });
                       })
                   .on("contextmenu", open_menu(actions, item))
                   .child(ui::span().cls("copy-icon").own_html(kCopyIcon)));
}

// Converted Markdown, block by block, in nested groups whose content no longer changes once
// full: a render while an answer streams compares a few groups and rewrites only the last
// block.
constexpr std::size_t kGroupBlocks = 32;

struct MarkdownGroupProps {
    std::shared_ptr<const std::vector<std::string>> blocks;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool as_text = false;  // text shown as it is, not HTML
    friend bool operator==(const MarkdownGroupProps&, const MarkdownGroupProps&) = default;
};

// In a long answer the groups of converted blocks past its first few are laid out only near the
// view (a width change, or a batch that reads a position, lays out what is near the view, not
// thousands of blocks). Out of view such a group takes the height it had when last laid out, or
// an estimate until then, so its height changes by itself when it first comes near: the page
// watches it (data-lazy-layout) to keep what the user reads in place, and the item's own size
// change is measured again. The first groups stay as they are: a short answer is laid out whole,
// exactly as before.
constexpr std::size_t kLazyFrom = 4 * kGroupBlocks;

bool lays_out_near_view(std::size_t begin, bool as_text) {
    return !as_text && begin >= kLazyFrom;
}

// Rough height of blocks of converted Markdown at the timeline's usual width (about 0.165 px a
// byte of markup, and a margin a block), until they are laid out once.
long estimated_group_px(const std::vector<std::string>& blocks, std::size_t begin,
                        std::size_t end) {
    std::size_t bytes = 0;
    for (std::size_t i = begin; i < end; ++i)
        bytes += blocks[i].size();
    return std::lround(6.0 * static_cast<double>(end - begin) + 0.165 * static_cast<double>(bytes));
}

Element MarkdownBlockGroup(const MarkdownGroupProps& p) {
    std::vector<Element> children;
    for (std::size_t i = p.begin; i < p.end; ++i) {
        if (p.as_text)
            children.push_back(ui::div().text((*p.blocks)[i]).key(std::to_string(i)));
        else
            children.push_back(
                ui::div().cls("md-block").inner_html((*p.blocks)[i]).key(std::to_string(i)));
    }
    if (lays_out_near_view(p.begin, p.as_text)) {
        return ui::div()
            .cls("md-group md-lazy")
            .attr("data-lazy-layout", "")
            .attr("style", fmt::format("contain-intrinsic-height:auto {}px",
                                       estimated_group_px(*p.blocks, p.begin, p.end)))
            .children(std::move(children));
    }
    return ui::div().cls("md-group").children(std::move(children));
}

Element MarkdownGroupOfGroups(const MarkdownGroupProps& p) {
    std::vector<Element> children;
    std::size_t last = p.begin;
    for (std::size_t at = p.begin; at < p.end; at += kGroupBlocks) {
        last = at;
        children.push_back(
            ui::component(
                MarkdownBlockGroup,
                MarkdownGroupProps{p.blocks, at, std::min(p.end, at + kGroupBlocks), p.as_text})
                .key(std::to_string(at)));
    }
    // What follows a group laid out near the view sits below its box, not beside its blocks.
    return ui::div()
        .cls(lays_out_near_view(last, p.as_text) ? "md-group md-lazy-end" : "md-group")
        .children(std::move(children));
}

// The height of a line of the text shown as it is past the converted part: its pieces are
// laid out only in view, and out of view they take the height of their lines, which stays
// right since these lines never wrap.
constexpr int kRestLinePx = 19;

struct MarkdownRestProps {
    std::shared_ptr<const std::vector<std::string>> pieces;
    friend bool operator==(const MarkdownRestProps&, const MarkdownRestProps&) = default;
};

Element MarkdownRest(const MarkdownRestProps& p) {
    std::vector<Element> children;
    for (std::size_t i = 0; i < p.pieces->size(); ++i) {
        // Line breaks as the page's parser would have made them of the same text as markup.
        std::string text;
        const std::string_view piece = (*p.pieces)[i];
        text.reserve(piece.size());
        std::size_t lines = 0;
        for (std::size_t at = 0; at < piece.size(); ++at) {
            if (piece[at] == '\r') {
                if (at + 1 < piece.size() && piece[at + 1] == '\n')
                    continue;
                text += '\n';
            } else {
                text += piece[at];
            }
            if (text.back() == '\n')
                ++lines;
        }
        if (!text.empty() && text.back() != '\n')
            ++lines;
        children.push_back(
            ui::div()
                .cls("md-rest-piece")
                .attr("style", fmt::format("contain-intrinsic-height:{}px", lines * kRestLinePx))
                .text(std::move(text))
                .key(std::to_string(i)));
    }
    return ui::pre()
        .cls("md-rest")
        .attr("style", fmt::format("line-height:{}px", kRestLinePx))
        .children(std::move(children));
}

// The last block: a component of its own, so that while text after it waits (a long block
// growing) a chunk neither copies nor compares its markup.
struct MarkdownOpenProps {
    std::shared_ptr<const std::string> html;
    friend bool operator==(const MarkdownOpenProps&, const MarkdownOpenProps&) = default;
};

Element MarkdownOpenBlock(const MarkdownOpenProps& p) {
    return ui::div().cls("md-block").inner_html(p.html ? *p.html : std::string());
}

Element markdown_body(const util::MarkdownBlocks& html) {
    constexpr std::size_t outer = kGroupBlocks * kGroupBlocks;
    std::vector<Element> children;
    for (std::size_t at = 0; at < html.closed_count; at += outer) {
        children.push_back(
            ui::component(
                MarkdownGroupOfGroups,
                MarkdownGroupProps{html.closed, at, std::min(html.closed_count, at + outer)})
                .key(fmt::format("g{}", at)));
    }
    children.push_back(ui::component(MarkdownOpenBlock, MarkdownOpenProps{html.open}).key("open"));
    if (html.rest)
        children.push_back(ui::component(MarkdownRest, MarkdownRestProps{html.rest}).key("rest"));
    if (!html.complete()) {
        // In blocks of a bounded size, so that text added rewrites and lays out again only the
        // last one in the page: a block's lines are laid out whole.
        constexpr std::size_t kPiece = 1024;
        std::vector<Element> pieces;
        for (std::size_t at = 0; at < html.text_piece_count; at += outer) {
            pieces.push_back(
                ui::component(MarkdownGroupOfGroups,
                              MarkdownGroupProps{html.text_pieces, at,
                                                 std::min(html.text_piece_count, at + outer), true})
                    .key(fmt::format("t{}", at)));
        }
        const std::string_view pending = html.pending;
        for (std::size_t at = 0; at < pending.size();) {
            std::size_t end = pending.size();
            if (end - at > kPiece) {
                end = utf8_boundary_at_or_below(pending, at + kPiece);
                if (end <= at)
                    end = pending.size();
            }
            pieces.push_back(
                ui::div().text(std::string(pending.substr(at, end - at))).key(std::to_string(at)));
            at = end;
        }
        children.push_back(ui::div().cls("md-pending").children(std::move(pieces)).key("pending"));
    }
    return ui::div().cls("msg-text markdown-body").children(std::move(children));
}

Element user_message(const UserMessageItem& m, const TimelineItemProps& props) {
    auto bubble =
        ui::div().cls("chat-bubble").on("contextmenu", open_menu(props.actions, props.item));
    if (!m.attachments.empty()) {
        std::vector<Element> chips;
        for (const auto& name : m.attachments) {
            chips.push_back(ui::div()
                                .cls("attachment-chip")
                                .child(ui::span().cls("attachment-chip-icon").text("📄"))
                                .child(ui::span().cls("attachment-chip-name").text(name)));
        }
        bubble.child(ui::div().cls("attachment-bar").children(std::move(chips)));
    }
    if (!m.html.empty())
        bubble.child(ui::div().cls("msg-text markdown-body").inner_html(m.html));
    auto label = ui::span().cls("chat-msg-label").text("You");
    if (m.waiting)
        label.child(ui::span().cls("chat-msg-waiting").text("Queued"));
    return ui::div()
        .cls(m.waiting ? "chat-msg user waiting" : "chat-msg user")
        .child(std::move(label))
        .child(std::move(bubble))
        .child(copy_actions(props.actions, props.item));
}

Element agent_header(const AgentTextItem& m) {
    const std::string name = m.label ? *m.label : std::string(chat::agent_name_for_model(m.model));
    auto label = ui::span().cls("chat-msg-label");
    if (auto icon = chat::agent_icon_asset_for_model(m.model)) {
        label.child(ui::img()
                        .cls("chat-agent-logo")
                        .attr("src", std::string(icon->path))
                        .attr("alt", name));
    } else {
        label.child(ui::span()
                        .cls("chat-agent-badge")
                        .attr("style", "background:" +
                                           std::string(chat::agent_color_for_model(m.model)) + ";")
                        .text(std::string(chat::agent_icon_char_for_model(m.model))));
    }
    label.text(name);
    if (m.thread_id)
        label.child(ui::span().cls("chat-thread-badge").attr("title", *m.thread_id).text("\uE0B6"));
    return label;
}

Element agent_text(const AgentTextItem& m, const TimelineItemProps& props) {
    auto root = ui::div().cls(m.thread_id ? "chat-msg agent threaded" : "chat-msg agent");
    if (props.with_header)
        root.child(agent_header(m));
    return std::move(root)
        .child(ui::div()
                   .cls("chat-bubble")
                   .on("contextmenu", open_menu(props.actions, props.item))
                   .child(markdown_body(m.html)))
        .child(copy_actions(props.actions, props.item));
}

Element task_card(const TaskCardItem& t) {
    const char* cls = "task-card";
    const char* icon = "•";
    if (t.status == "running") {
        cls = "task-card running";
        icon = "○";
    } else if (t.status == "failed") {
        cls = "task-card failed";
        icon = "✗";
    } else if (t.status == "completed") {
        cls = "task-card completed";
        icon = "✓";
    }
    auto meta = ui::div().cls("task-card-meta");
    if (!t.agent_label.empty())
        meta.child(ui::span().cls("task-card-agent").text(t.agent_label));
    meta.child(ui::span().cls("task-card-id").attr("title", t.id).text(t.id));
    return ui::div()
        .cls(cls)
        .child(ui::div()
                   .cls("task-card-header")
                   .child(ui::span().cls("task-card-icon").text(icon))
                   .child(ui::span().cls("task-card-desc").text(t.description)))
        .child(std::move(meta));
}

Element tool_card(const ToolCardItem& c, const TimelineItemProps& props) {
    auto header = ui::div()
                      .cls("tool-call-header")
                      .child(ui::span().cls("tool-call-status-icon").text(c.status_icon));
    if (!c.intent_icon.empty())
        header.child(ui::span().cls("tool-call-intent-icon").text(c.intent_icon));
    header.child(ui::span().cls("tool-call-desc").text(c.description));
    if (!c.duration.empty())
        header.child(ui::span().cls("tool-call-dur").text(c.duration));

    auto card = ui::div()
                    .cls(props.open ? c.status_class + " open" : c.status_class)
                    .on("click",
                        [toggled = props.actions->toggled_cards, key = props.key] {
                            toggled.update([&key](std::set<ItemKey>& set) {
                                if (!set.erase(key))
                                    set.insert(key);
                            });
                        })
                    .child(std::move(header));
    if (!c.rich_html.empty() || !c.result.empty() || !c.input.empty()) {
        auto body = ui::div().cls("tool-call-body");
        if (!c.rich_html.empty())
            body.child(ui::div().cls("tool-rich-body").inner_html(c.rich_html));
        if (!c.result.empty() && (c.rich_html.empty() || c.show_result))
            body.child(ui::pre().cls("tool-call-result").text(c.result));
        if (!c.input.empty() && (c.rich_html.empty() || c.show_input)) {
            body.child(ui::el("details")
                           .cls("tool-call-input-details")
                           .child(ui::el("summary").text("Input"))
                           .child(ui::pre().cls("tool-call-input").text(c.input)));
        }
        card.child(std::move(body));
    }
    return card;
}

}  // namespace

bool changes_size_by_itself(const RenderedSegment& item) {
    const auto* text = std::get_if<AgentTextItem>(&item);
    return text && text->html.closed_count > kLazyFrom;
}

Element TimelineItem(const TimelineItemProps& props) {
    Element root = std::visit(
        [&](const auto& item) -> Element {
            using T = std::decay_t<decltype(item)>;
            if constexpr (std::is_same_v<T, UserMessageItem>)
                return user_message(item, props);
            else if constexpr (std::is_same_v<T, AgentTextItem>)
                return agent_text(item, props);
            else if constexpr (std::is_same_v<T, TaskCardItem>)
                return task_card(item);
            else
                return tool_card(item, props);
        },
        *props.item);
    // Named for a copy of a selection that reaches items the page does not hold.
    root.attr("data-row", std::to_string(props.index));
    if (props.actions->mounted) {
        root.on_mounted([actions = props.actions, index = props.index, key = props.key](
                            ui::ElementHandle handle) { actions->mounted(index, key, handle); });
    }
    if (props.actions->resized && changes_size_by_itself(*props.item)) {
        root.on("resize", [actions = props.actions, index = props.index, key = props.key] {
            actions->resized(index, key);
        });
    }
    return root;
}

std::string copied_text(const RenderedSegment& item) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, UserMessageItem>)
                return v.text;
            else if constexpr (std::is_same_v<T, AgentTextItem>)
                return std::string(v.text.view());
            else
                return v.description;
        },
        item);
}

Element StreamingIndicator() {
    auto indicator = ui::div()
                         .cls("chat-streaming-indicator")
                         .child(ui::span().cls("chat-streaming-text").text("Thinking"));
    for (int i = 0; i < 3; ++i)
        indicator.child(ui::span().cls("chat-streaming-dot"));
    return ui::div()
        .cls("chat-msg agent")
        .child(ui::div().cls("chat-msg-footer").child(std::move(indicator)));
}

}  // namespace telmor::pages
