#include "pages/chat/timeline/message_list.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "chat/agents.hpp"
#include "chat/state/contexts.hpp"
#include "pages/chat/timeline/items.hpp"
#include "pages/chat/timeline/timeline_item.hpp"
#include "pages/chat/timeline/timeline_viewport.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"
#include "util/row_copy.hpp"

namespace telmor::pages {

using ui::Element;

namespace {

// What the list keeps between renders, shared with its tasks and listeners.
struct ListState {
    std::string session;  // "" until the first render
    std::size_t seen_message_count = 0;
    std::uint64_t seen_writes = 0;  // of the session's state, as of the last update of `items`
    TimelineItems items;
    TimelineViewport viewport;
};

// The viewport's measurements, taken in the page by tasks of the list. A new width's pass that
// completes lays the list out again.
class PageMeasure final : public ItemMeasure {
  public:
    PageMeasure(std::shared_ptr<ListState> state, ui::ScopeHandle owner,
                ui::Signal<std::uint64_t> layout_tick)
        : state_(std::move(state)), owner_(std::move(owner)), layout_tick_(layout_tick) {}

    void measure(MeasureRequest request) override {
        owner_.spawn([state = state_, owner = owner_, layout_tick = layout_tick_,
                      request = std::move(request)]() -> rt::Task<void> {
            auto answer = co_await request.element.measure();
            std::optional<double> height;
            if (answer.ok)
                if (auto geometry = ui::ElementGeometry::from_json(answer.value))
                    height = geometry->height;
            PageMeasure again(state, owner, layout_tick);
            if (state->viewport.measured(request, height, again))
                layout_tick.set(layout_tick.peek() + 1);
        });
    }

  private:
    std::shared_ptr<ListState> state_;
    ui::ScopeHandle owner_;
    ui::Signal<std::uint64_t> layout_tick_;
};

// Keeps the view at the end while content grows, as long as the viewport asks for it.
rt::Task<void> follow_end(std::shared_ptr<ListState> state, ScrollController scroll) {
    do {
        co_await scroll_end_task(scroll, false);
    } while (state->viewport.end_scrolled(scroll.at_bottom.peek()));
}

// The window's items between two spacers that stand for the items above and below it.
std::vector<Element> window_elements(const ListState& state, ItemWindow shown,
                                     const std::set<ItemKey>& flipped,
                                     const std::shared_ptr<const ItemActions>& actions) {
    const auto& items = state.items.items();
    std::vector<Element> children;
    children.reserve(shown.last - shown.first + 4);
    // Spacers never anchor the view: their heights are what changes when items are measured.
    children.push_back(ui::div()
                           .cls("chat-spacer")
                           .attr("data-anchor-skip", "")
                           .style("height", std::to_string(state.viewport.space_before()) + "px"));
    for (std::size_t i = shown.first; i < shown.last; ++i) {
        const auto& item = *items[i];
        TimelineItemProps p{items[i], i, state.items.keys()[i], false, false, actions};
        if (std::holds_alternative<AgentTextItem>(item))
            p.with_header = i == 0 || !std::holds_alternative<AgentTextItem>(*items[i - 1]);
        if (const auto* card = std::get_if<ToolCardItem>(&item))
            p.open = card->open_by_default != flipped.contains(p.key);
        children.push_back(
            ui::component(TimelineItem, std::move(p)).key("tl-" + std::to_string(i)));
    }
    children.push_back(ui::div()
                           .cls("chat-spacer")
                           .attr("data-anchor-skip", "")
                           .style("height", std::to_string(state.viewport.space_after()) + "px"));
    return children;
}

}  // namespace

Element MessageList(const MessageListProps& props) {
    auto store = ui::use_context<chat::ChatStore>();
    auto toggled = ui::use_signal(std::set<ItemKey>{});
    // The viewport chose another window on scroll.
    auto window_tick = ui::use_signal(std::uint64_t{0});
    auto content_tick = ui::use_signal(std::uint64_t{0});
    // The view's size or the shown items' heights changed: lay out again.
    auto layout_tick = ui::use_signal(std::uint64_t{0});
    layout_tick.read();
    auto state = ui::use_hook([] { return std::make_shared<ListState>(); });
    const auto scroll = props.scroll;
    auto& viewport = state->viewport;

    // Mounting the list reveals it (mount listener below); a later switch of session does it here.
    if (state->session.empty()) {
        state->session = props.session_id;
    } else if (state->session != props.session_id) {
        state->session = props.session_id;
        state->seen_writes = 0;
        state->items = TimelineItems();
        viewport.reset();
        scroll_instant_then_reveal(scroll);
    }

    // Through a memo: a streamed chunk renders the list again, and must not walk every session.
    const auto shown_session = ui::use_latest(props.session_id);
    const auto model = ui::use_memo([store, shown_session] {
        return chat::session_model(store.sessions.read(), shown_session.read());
    });
    const std::string session_model = model.read();
    static const chat::SessionState kEmpty;
    const chat::SessionState* found = store.read_session(props.session_id);
    const chat::SessionState& session = found ? *found : kEmpty;

    if (session.messages.size() != state->seen_message_count) {
        state->seen_message_count = session.messages.size();
        on_new_content(scroll);
    }

    // Items: only the messages that changed are rebuilt, and when the store recorded which
    // ones its writes changed, only those are looked at.
    const std::uint64_t writes = store.session_writes(props.session_id);
    const auto edited = session.message_edits.since(state->seen_writes, writes);
    state->seen_writes = writes;
    state->items.update(session.messages, session_model, edited ? &*edited : nullptr);
    const auto& items = state->items.items();
    const bool changed = viewport.items_updated(state->items);
    const auto& flipped = toggled.read();
    const bool toggles_changed = viewport.cards_flipped(flipped);

    const bool at_bottom = scroll.at_bottom.read();
    // Scrolled up, the window follows the scroll listener's choice.
    if (!at_bottom)
        window_tick.read();
    const ItemWindow shown = viewport.render(at_bottom);
    if (changed || toggles_changed)
        content_tick.set(content_tick.peek() + 1);

    // After the commit: measure what changed, and follow the end while at the bottom.
    ui::use_effect([state, scroll, content_tick, layout_tick, owner = ui::this_scope()] {
        content_tick.read();
        PageMeasure measure(state, owner, layout_tick);
        if (state->viewport.after_commit(measure, scroll.at_bottom.peek()))
            ui::spawn([state, scroll] { return follow_end(state, scroll); });
    });

    auto actions = ui::use_hook([&] {
        return std::make_shared<const ItemActions>(ItemActions{
            props.menu_x, props.menu_y, props.menu_text, props.menu_open, toggled,
            [state, owner = ui::this_scope(), layout_tick](std::size_t index, const ItemKey& key,
                                                           ui::ElementHandle handle) {
                PageMeasure measure(state, owner, layout_tick);
                state->viewport.item_mounted(index, key, std::move(handle), measure);
            },
            [state, owner = ui::this_scope(), layout_tick](std::size_t index, const ItemKey& key) {
                PageMeasure measure(state, owner, layout_tick);
                state->viewport.item_resized(index, key, measure);
            }});
    });

    auto children = window_elements(*state, shown, flipped, actions);
    if (state->items.last_streaming() && items.empty())
        children.push_back(ui::component(StreamingIndicator));
    if (!session.status_text.empty()) {
        children.push_back(
            ui::div()
                .cls(session.cancelled ? "chat-live-status cancelled" : "chat-live-status")
                .child(ui::span().cls("live-status-dot"))
                .child(ui::span().cls("live-status-text").text(session.status_text)));
    }

    // At the bottom the page holds the list at its end from the batch that shows it, through
    // every batch and every change of its size: it is in place without waiting for the reveal,
    // so a pane mounted anew (a split) never shows an empty or hidden timeline.
    auto list = ui::div().cls(scroll.revealed.read() || at_bottom ? "chat-messages revealing ready"
                                                                  : "chat-messages revealing");
    // Scrolled up, what the user reads stays where it is while items above it are measured,
    // toggled or brought into the page (the page keeps it in place as it applies each batch).
    list.attr(at_bottom ? "data-pin-end" : "data-scroll-anchor", "");
    // A copy gives every selected item, also those the page does not hold.
    list.attr("data-rows", std::to_string(items.size()));
    return std::move(list)
        .on("copy",
            [state, page = ui::use_page()](ui::Event& e) {
                const auto selection = util::RowSelection::from_json(e.detail());
                if (!selection)
                    return;
                const auto& all = state->items.items();
                auto text = util::selected_rows_text(
                    *selection, all.size(), [&all](std::size_t i) { return copied_text(*all[i]); },
                    "\n\n");
                e.prevent_default();
                ui::spawn([page, script = util::clipboard_write_script(text)]() -> rt::Task<void> {
                    co_await page.eval(script);
                });
            })
        .on_mounted([scroll](ui::ElementHandle handle) {
            scroll.element.set(handle);
            scroll_instant_then_reveal(scroll);
        })
        .on("scroll",
            [scroll, state, window_tick](ui::Event& e) {
                on_scroll(scroll);
                if (state->viewport.scrolled(e.scroll_top(), e.client_height()))
                    window_tick.set(window_tick.peek() + 1);
            })
        .on("resize",
            [state, layout_tick, owner = ui::this_scope()](ui::Event& e) {
                PageMeasure measure(state, owner, layout_tick);
                if (state->viewport.resized(e.scroll_top(), e.client_width(), e.client_height(),
                                            measure))
                    layout_tick.set(layout_tick.peek() + 1);
            })
        .children(std::move(children));
}

}  // namespace telmor::pages
