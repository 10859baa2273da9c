#include "pages/chat/timeline/message_list.hpp"

#include <algorithm>
#include <memory>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "chat/agents.hpp"
#include "chat/state/contexts.hpp"
#include "pages/chat/timeline/item_window.hpp"
#include "pages/chat/timeline/items.hpp"
#include "pages/chat/timeline/timeline_item.hpp"
#include "ui/hooks.hpp"
#include "ui/page.hpp"
#include "util/row_copy.hpp"

namespace telmor::pages {

using ui::Element;

namespace {

// Kept beyond each edge of the view, in view heights, and the most items shown at once.
constexpr double kOverscanViews = 1.5;
constexpr std::size_t kMaxItems = 150;
// Until the container has reported its size.
constexpr double kDefaultViewHeight = 900;

double estimated_height(const RenderedSegment& item) {
    // Rough line counts at the timeline's usual width; replaced by the measurement once shown.
    // A long text is judged by its length alone: an answer that streams is estimated again with
    // each chunk, and reading all of it each time would cost with the square of its length.
    auto text_height = [](std::string_view text) {
        constexpr std::size_t kRead = 4096;
        if (text.size() > kRead)
            return 22.0 * static_cast<double>(1 + text.size() / 60);
        std::size_t lines = 1;
        std::size_t run = 0;
        for (char c : text) {
            if (c == '\n' || ++run > 90) {
                ++lines;
                run = 0;
            }
        }
        return 22.0 * static_cast<double>(lines);
    };
    return std::visit(
        [&](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, UserMessageItem>)
                return 60 + text_height(v.text);
            else if constexpr (std::is_same_v<T, AgentTextItem>)
                return 40 + text_height(v.text.view());
            else if constexpr (std::is_same_v<T, TaskCardItem>)
                return 64;
            else
                return v.open_by_default ? 220 : 40;
        },
        item);
}

struct Viewport {
    double top = 0;
    double height = kDefaultViewHeight;
};

// What the list keeps between renders, shared with its tasks and listeners.
struct TimelineState {
    std::string session;  // "" until the first render
    std::size_t seen_message_count = 0;
    std::uint64_t seen_writes = 0;  // of the session's state, as of the last update of `items`
    TimelineItems items;
    HeightIndex heights;
    Viewport viewport;
    ItemWindow rendered;
    // Where each item is now, and the heights measured so far: an item keeps its height when
    // messages before it come or go.
    std::unordered_map<ItemKey, std::size_t, ItemKeyHash> positions;
    std::unordered_map<ItemKey, double, ItemKeyHash> measured;
    std::vector<ItemKey> keys;  // as of the last render
    // The page's item elements by position (their framework keys are positions).
    std::unordered_map<std::size_t, ui::ElementHandle> handles;
    std::vector<std::size_t> to_measure;  // shown items whose content changed
    std::set<ItemKey> toggled_seen;
    bool follow_in_flight = false;
    bool follow_again = false;
    // Items being measured after a change, and those that changed again meanwhile: an item
    // that changes with every streamed chunk is measured at the page's pace, not once a chunk.
    std::set<ItemKey> measuring;
    std::set<ItemKey> measure_again;
    // The container's width as last reported (0 until then): a new width re-measures the shown
    // items, one pass at a time.
    double view_width = 0;
    std::size_t remeasures_unanswered = 0;
    bool remeasure_again = false;
};

// `key` is the item the element showed when asked: the answer is its height wherever the item
// has moved since.
rt::Task<void> measure_item(std::shared_ptr<TimelineState> state, ItemKey key,
                            ui::ElementHandle handle) {
    auto answer = co_await handle.measure();
    if (!answer.ok)
        co_return;
    auto geometry = ui::ElementGeometry::from_json(answer.value);
    // A zero height is an element that is not laid out (hidden pane): keep the estimate.
    if (!geometry || geometry->height <= 0)
        co_return;
    auto at = state->positions.find(key);
    if (at == state->positions.end())
        co_return;  // the item has left
    state->measured[key] = geometry->height;
    state->heights.set(at->second, geometry->height);
}

// Measures a changed item, and once more after each answer while it changed again meanwhile.
rt::Task<void> measure_changed(std::shared_ptr<TimelineState> state, ItemKey key,
                               ui::ElementHandle handle) {
    state->measuring.insert(key);
    do {
        state->measure_again.erase(key);
        co_await measure_item(state, key, handle);
    } while (state->measure_again.contains(key));
    state->measuring.erase(key);
}

// A new width: every shown item may have another height. Each keeps the height it had until
// all the new ones are in; then the list lays out once. A pass at a time, and one more after it
// when the width changed meanwhile.
void remeasure_shown(std::shared_ptr<TimelineState> state, ui::ScopeHandle owner,
                     ui::Signal<std::uint64_t> layout_tick);

rt::Task<void> remeasure_item(std::shared_ptr<TimelineState> state, ItemKey key,
                              ui::ElementHandle handle, ui::ScopeHandle owner,
                              ui::Signal<std::uint64_t> layout_tick) {
    co_await measure_item(state, key, handle);
    if (--state->remeasures_unanswered > 0)
        co_return;
    layout_tick.set(layout_tick.peek() + 1);
    if (state->remeasure_again)
        remeasure_shown(state, owner, layout_tick);
}

void remeasure_shown(std::shared_ptr<TimelineState> state, ui::ScopeHandle owner,
                     ui::Signal<std::uint64_t> layout_tick) {
    if (state->remeasures_unanswered > 0) {
        state->remeasure_again = true;
        return;
    }
    state->remeasure_again = false;
    std::vector<std::pair<ItemKey, ui::ElementHandle>> shown;
    for (const auto& [index, handle] : state->handles)
        if (index < state->keys.size())
            shown.emplace_back(state->keys[index], handle);
    state->remeasures_unanswered = shown.size();
    for (auto& [key, handle] : shown) {
        owner.spawn([state, key, handle, owner, layout_tick] {
            return remeasure_item(state, key, handle, owner, layout_tick);
        });
    }
}

// The items from `first` on were rebuilt or moved: their positions and heights follow them
// (measured, or estimated until measured), and what is kept of items that left is dropped.
void place_items(TimelineState& state, const TimelineItems& built, std::size_t first) {
    const auto& items = built.items();
    const auto& keys = built.keys();
    std::vector<ItemKey> gone;
    for (std::size_t i = first; i < state.keys.size(); ++i) {
        state.positions.erase(state.keys[i]);
        gone.push_back(std::move(state.keys[i]));
    }
    state.keys.resize(std::min(first, state.keys.size()));
    std::vector<double> heights;
    heights.reserve(items.size() - std::min(first, items.size()));
    for (std::size_t i = state.keys.size(); i < items.size(); ++i) {
        state.positions[keys[i]] = i;
        state.keys.push_back(keys[i]);
        auto measured = state.measured.find(keys[i]);
        heights.push_back(measured != state.measured.end() ? measured->second
                                                           : estimated_height(*items[i]));
    }
    for (const auto& key : gone)
        if (!state.positions.contains(key))
            state.measured.erase(key);
    state.heights.replace_from(first, heights);
}

// Keeps the view at the end while content grows: at most one scroll request in flight, and one
// more after it when content changed meanwhile, however many chunks arrive.
rt::Task<void> follow_end(std::shared_ptr<TimelineState> state, ScrollController scroll) {
    state->follow_in_flight = true;
    do {
        state->follow_again = false;
        co_await scroll_end_task(scroll, false);
    } while (state->follow_again && scroll.at_bottom.peek());
    state->follow_in_flight = false;
}

void reset_for_session(TimelineState& state, const std::string& session) {
    state.session = session;
    state.seen_writes = 0;
    state.items = TimelineItems();
    state.heights = HeightIndex();
    state.positions.clear();
    state.measured.clear();
    state.keys.clear();
    state.handles.clear();
    state.to_measure.clear();
}

}  // namespace

Element MessageList(const MessageListProps& props) {
    auto store = ui::use_context<chat::ChatStore>();
    auto toggled = ui::use_signal(std::set<ItemKey>{});
    auto window = ui::use_signal(ItemWindow{});
    auto content_tick = ui::use_signal(std::uint64_t{0});
    // The view's size or the shown items' heights changed: lay out again.
    auto layout_tick = ui::use_signal(std::uint64_t{0});
    layout_tick.read();
    auto state = ui::use_hook([] { return std::make_shared<TimelineState>(); });
    const auto scroll = props.scroll;

    // Mounting the list reveals it (mount listener below); a later switch of session does it here.
    if (state->session.empty()) {
        state->session = props.session_id;
    } else if (state->session != props.session_id) {
        reset_for_session(*state, props.session_id);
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
    const std::size_t before = state->items.items().size();
    const std::uint64_t writes = store.session_writes(props.session_id);
    const auto edited = session.message_edits.since(state->seen_writes, writes);
    state->seen_writes = writes;
    state->items.update(session.messages, session_model, edited ? &*edited : nullptr);
    const auto& items = state->items.items();
    const bool changed = items.size() != before || state->items.first_rebuilt() < items.size();
    // A rebuilt item that is shown may have changed height (the streamed answer grows).
    for (std::size_t i = state->items.first_rebuilt(); i < items.size(); ++i)
        state->to_measure.push_back(i);
    if (changed)
        place_items(*state, state->items, state->items.first_rebuilt());

    // A card opened or closed changes its height.
    const auto& flipped = toggled.read();
    bool toggles_changed = false;
    if (flipped != state->toggled_seen) {
        auto remeasure = [&](const ItemKey& key) {
            if (auto at = state->positions.find(key); at != state->positions.end())
                state->to_measure.push_back(at->second);
        };
        for (const auto& key : flipped)
            if (!state->toggled_seen.contains(key))
                remeasure(key);
        for (const auto& key : state->toggled_seen)
            if (!flipped.contains(key))
                remeasure(key);
        state->toggled_seen = flipped;
        toggles_changed = true;
    }

    const auto& view = state->viewport;
    const WindowLimits limits{kOverscanViews * view.height, kMaxItems};
    ItemWindow shown;
    if (scroll.at_bottom.read()) {
        shown = window_at_end(state->heights, view.height, limits);
    } else {
        // The window the scroll listener chose, unless the view has moved past it since (it
        // keeps its choice while the end is shown).
        shown = window.read();
        shown.last = std::min(shown.last, items.size());
        shown.first = std::min(shown.first, shown.last);
        if (!window_covers(state->heights, shown, view.top, view.height, 0))
            shown = window_around(state->heights, view.top, view.height, limits);
    }
    state->rendered = shown;
    // An item that left the window has left the page: its handle would only reach nothing.
    std::erase_if(state->handles, [shown](const auto& entry) {
        return entry.first < shown.first || entry.first >= shown.last;
    });
    if (changed || toggles_changed)
        content_tick.set(content_tick.peek() + 1);

    // After the commit: measure what changed, and follow the end while at the bottom.
    ui::use_effect([state, scroll, content_tick] {
        content_tick.read();
        auto pending = std::move(state->to_measure);
        state->to_measure.clear();
        for (std::size_t index : pending) {
            auto it = state->handles.find(index);
            if (it == state->handles.end())
                continue;  // not shown: measured when it mounts
            if (index >= state->keys.size())
                continue;
            const ItemKey& key = state->keys[index];
            if (state->measuring.contains(key)) {
                state->measure_again.insert(key);
                continue;
            }
            ui::spawn(
                [state, key, handle = it->second] { return measure_changed(state, key, handle); });
        }
        if (!scroll.at_bottom.peek())
            return;
        if (state->follow_in_flight) {
            state->follow_again = true;
            return;
        }
        ui::spawn([state, scroll] { return follow_end(state, scroll); });
    });

    auto actions = ui::use_hook([&] {
        return std::make_shared<const ItemActions>(ItemActions{
            props.menu_x, props.menu_y, props.menu_text, props.menu_open, toggled,
            [state, owner = ui::this_scope()](std::size_t index, const ItemKey& key,
                                              ui::ElementHandle handle) {
                state->handles[index] = handle;
                owner.spawn([state, key, handle] { return measure_item(state, key, handle); });
            }});
    });

    std::vector<Element> children;
    children.reserve(shown.last - shown.first + 4);
    // Spacers never anchor the view: their heights are what changes when items are measured.
    children.push_back(
        ui::div()
            .cls("chat-spacer")
            .attr("data-anchor-skip", "")
            .style("height", std::to_string(state->heights.offset(shown.first)) + "px"));
    for (std::size_t i = shown.first; i < shown.last; ++i) {
        const auto& item = *items[i];
        TimelineItemProps p{items[i], i, state->keys[i], false, false, actions};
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
                           .style("height", std::to_string(state->heights.total() -
                                                           state->heights.offset(shown.last)) +
                                                "px"));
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
    const bool at_bottom = scroll.at_bottom.read();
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
            [scroll, state, window](ui::Event& e) {
                on_scroll(scroll);
                state->viewport = {e.scroll_top(),
                                   e.client_height() > 0 ? e.client_height() : kDefaultViewHeight};
                const double view_height = state->viewport.height;
                if (window_covers(state->heights, state->rendered, state->viewport.top, view_height,
                                  view_height * 0.5))
                    return;
                const auto next = window_around(state->heights, state->viewport.top, view_height,
                                                {kOverscanViews * view_height, kMaxItems});
                window.set(next);
            })
        .on("resize",
            [state, layout_tick, owner = ui::this_scope()](ui::Event& e) {
                const double width = e.client_width();
                const bool new_width = state->view_width > 0 && width != state->view_width;
                state->view_width = width;
                const Viewport next{e.scroll_top(),
                                    e.client_height() > 0 ? e.client_height() : kDefaultViewHeight};
                const bool new_height = next.height != state->viewport.height;
                state->viewport = next;
                if (new_width)
                    remeasure_shown(state, owner, layout_tick);
                else if (new_height)
                    layout_tick.set(layout_tick.peek() + 1);
            })
        .children(std::move(children));
}

}  // namespace telmor::pages
