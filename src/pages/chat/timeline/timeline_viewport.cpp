#include "pages/chat/timeline/timeline_viewport.hpp"

#include <algorithm>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace telmor::pages {

namespace {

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

}  // namespace

void TimelineViewport::reset() {
    heights_ = HeightIndex();
    positions_.clear();
    measured_.clear();
    keys_.clear();
    elements_.clear();
    changed_.clear();
}

bool TimelineViewport::items_updated(const TimelineItems& built) {
    const std::size_t count = built.items().size();
    const std::size_t first = built.first_rebuilt();
    if (count == keys_.size() && first >= count)
        return false;
    // A rebuilt item that is shown may have changed height (the streamed answer grows).
    for (std::size_t i = first; i < count; ++i)
        changed_.push_back(i);
    place_items(built, first);
    return true;
}

// The items from `first` on were rebuilt or moved: their positions and heights follow them
// (measured, or estimated until measured), and what is kept of items that left is dropped.
void TimelineViewport::place_items(const TimelineItems& built, std::size_t first) {
    const auto& items = built.items();
    const auto& keys = built.keys();
    std::vector<ItemKey> gone;
    for (std::size_t i = first; i < keys_.size(); ++i) {
        positions_.erase(keys_[i]);
        gone.push_back(std::move(keys_[i]));
    }
    keys_.resize(std::min(first, keys_.size()));
    std::vector<double> heights;
    heights.reserve(items.size() - std::min(first, items.size()));
    for (std::size_t i = keys_.size(); i < items.size(); ++i) {
        positions_[keys[i]] = i;
        keys_.push_back(keys[i]);
        auto measured = measured_.find(keys[i]);
        heights.push_back(measured != measured_.end() ? measured->second
                                                      : estimated_height(*items[i]));
    }
    for (const auto& key : gone)
        if (!positions_.contains(key))
            measured_.erase(key);
    heights_.replace_from(first, heights);
}

void TimelineViewport::to_measure(const ItemKey& key) {
    if (auto at = positions_.find(key); at != positions_.end())
        changed_.push_back(at->second);
}

bool TimelineViewport::cards_flipped(const std::set<ItemKey>& flipped) {
    if (flipped == flipped_seen_)
        return false;
    // A card opened or closed changes its height.
    for (const auto& key : flipped)
        if (!flipped_seen_.contains(key))
            to_measure(key);
    for (const auto& key : flipped_seen_)
        if (!flipped.contains(key))
            to_measure(key);
    flipped_seen_ = flipped;
    return true;
}

ItemWindow TimelineViewport::render(bool at_bottom) {
    ItemWindow shown;
    if (at_bottom) {
        shown = window_at_end(heights_, view_.height, limits());
    } else {
        // The window the scroll listener chose, unless the view has moved past it since (it
        // keeps its choice while the end is shown).
        shown = chosen_;
        shown.last = std::min(shown.last, keys_.size());
        shown.first = std::min(shown.first, shown.last);
        if (!window_covers(heights_, shown, view_.top, view_.height, 0))
            shown = window_around(heights_, view_.top, view_.height, limits());
    }
    rendered_ = shown;
    rendered_at_bottom_ = at_bottom;
    // An item that left the window has left the page: its element would only reach nothing.
    std::erase_if(elements_, [shown](const auto& entry) {
        return entry.first < shown.first || entry.first >= shown.last;
    });
    return shown;
}

double TimelineViewport::space_before() const {
    return heights_.offset(rendered_.first);
}

double TimelineViewport::space_after() const {
    return heights_.total() - heights_.offset(rendered_.last);
}

bool TimelineViewport::after_commit(ItemMeasure& measure, bool at_bottom) {
    auto pending = std::exchange(changed_, {});
    for (std::size_t index : pending) {
        auto it = elements_.find(index);
        if (it == elements_.end())
            continue;  // not shown: measured when it mounts
        if (index >= keys_.size())
            continue;
        const ItemKey& key = keys_[index];
        if (measuring_.contains(key)) {
            measure_again_.insert(key);
            continue;
        }
        measuring_.insert(key);
        measure.measure({it->second, key, MeasureReason::Changed});
    }
    if (!at_bottom)
        return false;
    if (follow_in_flight_) {
        follow_again_ = true;
        return false;
    }
    follow_in_flight_ = true;
    follow_again_ = false;
    return true;
}

bool TimelineViewport::end_scrolled(bool at_bottom) {
    if (follow_again_ && at_bottom) {
        follow_again_ = false;
        return true;
    }
    follow_in_flight_ = false;
    return false;
}

void TimelineViewport::item_mounted(std::size_t position, const ItemKey& key,
                                    ui::ElementHandle element, ItemMeasure& measure) {
    elements_[position] = element;
    measure.measure({std::move(element), key, MeasureReason::Mounted});
}

void TimelineViewport::item_resized(std::size_t position, const ItemKey& key,
                                    ItemMeasure& measure) {
    const auto element = elements_.find(position);
    if (element == elements_.end() || position >= keys_.size() || keys_[position] != key)
        return;  // no longer shown there: measured when it comes into the page again
    // An answer in flight may have been taken before the change: one more after it.
    if (measuring_.contains(key)) {
        measure_again_.insert(key);
        resized_again_.insert(key);
        return;
    }
    measuring_.insert(key);
    measure.measure({element->second, key, MeasureReason::Resized});
}

// Whether the window last rendered still holds what the view needs under the heights known now.
bool TimelineViewport::window_still_fits() const {
    if (rendered_at_bottom_)
        return window_at_end(heights_, view_.height, limits()) == rendered_;
    return window_covers(heights_, rendered_, view_.top, view_.height, 0);
}

void TimelineViewport::apply_height(const ItemKey& key, std::optional<double> height) {
    // A zero height is an element that is not laid out (hidden pane): keep the estimate.
    if (!height || *height <= 0)
        return;
    auto at = positions_.find(key);
    if (at == positions_.end())
        return;  // the item has left
    measured_[key] = *height;
    heights_.set(at->second, *height);
}

bool TimelineViewport::measured(const MeasureRequest& request, std::optional<double> height,
                                ItemMeasure& measure) {
    apply_height(request.key, height);
    switch (request.reason) {
        case MeasureReason::Mounted:
            return false;
        case MeasureReason::Changed:
        case MeasureReason::Resized:
            // Measured once more while it changed again meanwhile, with the element first asked.
            if (measure_again_.erase(request.key) > 0) {
                auto again = request;
                if (resized_again_.erase(request.key) > 0)
                    again.reason = MeasureReason::Resized;
                measure.measure(std::move(again));
            } else {
                measuring_.erase(request.key);
            }
            // A change is followed by a render anyway; a size change by itself is not.
            return request.reason == MeasureReason::Resized && !window_still_fits();
        case MeasureReason::NewWidth:
            if (remeasures_unanswered_ == 0 || --remeasures_unanswered_ > 0)
                return false;
            if (remeasure_again_)
                remeasure_shown(measure);
            return true;
    }
    return false;
}

// A new width: every shown item may have another height. Each keeps the height it had until
// all the new ones are in; then the list lays out once. A pass at a time, and one more after it
// when the width changed meanwhile.
void TimelineViewport::remeasure_shown(ItemMeasure& measure) {
    if (remeasures_unanswered_ > 0) {
        remeasure_again_ = true;
        return;
    }
    remeasure_again_ = false;
    std::vector<MeasureRequest> shown;
    for (const auto& [index, element] : elements_)
        if (index < keys_.size())
            shown.push_back({element, keys_[index], MeasureReason::NewWidth});
    remeasures_unanswered_ = shown.size();
    for (auto& request : shown)
        measure.measure(std::move(request));
}

bool TimelineViewport::scrolled(double top, double client_height) {
    view_ = {top, client_height > 0 ? client_height : kDefaultViewHeight};
    if (window_covers(heights_, rendered_, view_.top, view_.height, view_.height * 0.5))
        return false;
    const auto next = window_around(heights_, view_.top, view_.height, limits());
    if (next == chosen_)
        return false;
    chosen_ = next;
    return true;
}

bool TimelineViewport::resized(double top, double client_width, double client_height,
                               ItemMeasure& measure) {
    const bool new_width = view_width_ > 0 && client_width != view_width_;
    view_width_ = client_width;
    const View next{top, client_height > 0 ? client_height : kDefaultViewHeight};
    const bool new_height = next.height != view_.height;
    view_ = next;
    if (new_width) {
        remeasure_shown(measure);
        return false;
    }
    return new_height;
}

}  // namespace telmor::pages
