#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "pages/chat/timeline/item_key.hpp"
#include "pages/chat/timeline/rendered_segment.hpp"
#include "ui/element.hpp"
#include "ui/signal.hpp"

namespace telmor::pages {

// What an item's listeners act on: the pane's message menu and the list's toggled cards.
struct ItemActions {
    ui::Signal<double> menu_x;
    ui::Signal<double> menu_y;
    ui::Signal<std::string> menu_text;
    ui::Signal<bool> menu_open;
    // The cards whose open state the user flipped.
    ui::Signal<std::set<ItemKey>> toggled_cards;
    // Called with the item's root element once it is in the page (for measuring it).
    std::function<void(std::size_t index, const ItemKey& key, ui::ElementHandle)> mounted;
    // Called when the root element of an item that changes size by itself (below) changed size.
    std::function<void(std::size_t index, const ItemKey& key)> resized;
};

struct TimelineItemProps {
    std::shared_ptr<const RenderedSegment> item;
    std::size_t index = 0;  // position in the list
    ItemKey key;
    bool with_header = false;  // an agent text that starts a run of agent texts
    bool open = false;         // a tool card shown open
    std::shared_ptr<const ItemActions> actions;
    // Items are immutable once built: the same pointer is the same item.
    friend bool operator==(const TimelineItemProps&, const TimelineItemProps&) = default;
};

// One item of the timeline; re-renders only when its item, position or flags change.
ui::Element TimelineItem(const TimelineItemProps& props);

// Whether the item's height can change without a change of the item: parts of a long answer
// are laid out only near the view, and out of it their height is an estimate until then.
bool changes_size_by_itself(const RenderedSegment& item);

// An item's text as a copy of the timeline gives it when the page does not hold the item: a
// message's own text, a card's description.
std::string copied_text(const RenderedSegment& item);

// The "Thinking" placeholder of a turn that has produced nothing yet.
ui::Element StreamingIndicator();

}  // namespace telmor::pages
