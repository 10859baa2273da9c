#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "pages/chat/timeline/item_key.hpp"
#include "pages/chat/timeline/item_window.hpp"
#include "pages/chat/timeline/items.hpp"
#include "ui/page.hpp"

namespace telmor::pages {

// Why an item is measured, which says what its answer goes on to do.
enum class MeasureReason {
    Mounted,   // its element just came into the page
    Changed,   // its content changed (a streamed chunk, a card flipped)
    NewWidth,  // one of a pass over the shown items after the container's width changed
    Resized,   // its element changed size by itself (parts laid out once near the view)
};

struct MeasureRequest {
    ui::ElementHandle element;
    ItemKey key;  // the item the element showed when asked
    MeasureReason reason = MeasureReason::Mounted;
};

// Takes the viewport's measuring requests to the page (a fake in tests). Each request is
// answered once, later, by TimelineViewport::measured.
class ItemMeasure {
  public:
    virtual ~ItemMeasure() = default;
    virtual void measure(MeasureRequest request) = 0;
};

// The timeline's virtual window: which items are in the page, the heights of all of them
// (measured while shown, estimated until then), where the view is, what is being measured and
// whether the view is being kept at the end. A plain value: the list component calls it at each
// event and carries out what it answers (render again, lay out again, scroll to the end).
class TimelineViewport {
  public:
    // Until the container has reported its size.
    static constexpr double kDefaultViewHeight = 900;
    // Kept beyond each edge of the view, in view heights, and the most items shown at once.
    static constexpr double kOverscanViews = 1.5;
    static constexpr std::size_t kMaxItems = 150;

    // Another session is shown: what was kept of the items and their elements goes.
    void reset();

    // Render. The items were updated: those from `built.first_rebuilt()` on take their
    // measured heights (or estimates), and those of them that are shown are measured after the
    // commit. Returns whether any item changed.
    bool items_updated(const TimelineItems& built);
    // Render. The user's flipped cards as of now: a card whose state changed is measured after
    // the commit. Returns whether any changed.
    bool cards_flipped(const std::set<ItemKey>& flipped);
    // Render. The items to put in the page: the last ones while at the bottom, otherwise the
    // window chosen on scroll unless the view has moved past it.
    ItemWindow render(bool at_bottom);
    // Heights of the spacers before and after the window last rendered.
    double space_before() const;
    double space_after() const;

    // After the commit: measures the shown items that changed. Returns whether the caller should
    // start scrolling to the end (at the bottom, and no such scroll in flight); it reports the
    // scroll done through end_scrolled.
    [[nodiscard]] bool after_commit(ItemMeasure& measure, bool at_bottom);
    // A scroll to the end finished. Returns whether to scroll once more (content changed
    // meanwhile and the view is still at the bottom).
    [[nodiscard]] bool end_scrolled(bool at_bottom);

    // An item's element came into the page at `position`: it is measured.
    void item_mounted(std::size_t position, const ItemKey& key, ui::ElementHandle element,
                      ItemMeasure& measure);
    // A shown item's element changed size with no change of the item: it is measured again.
    void item_resized(std::size_t position, const ItemKey& key, ItemMeasure& measure);
    // The answer to `request`: the element's height, or none (it was not measured, or is not
    // laid out). Returns whether the list should lay out again (a new width's pass is complete,
    // or an item resized by itself leaves the window short of the view).
    [[nodiscard]] bool measured(const MeasureRequest& request, std::optional<double> height,
                                ItemMeasure& measure);

    // The container scrolled. Returns whether the chosen window changed (render again when not
    // at the bottom).
    [[nodiscard]] bool scrolled(double top, double client_height);
    // The container's size changed. A new width re-measures the shown items; returns whether
    // to lay out again now (a new height alone).
    [[nodiscard]] bool resized(double top, double client_width, double client_height,
                               ItemMeasure& measure);

    // For tests and diagnostics.
    const HeightIndex& heights() const { return heights_; }
    ItemWindow rendered() const { return rendered_; }

  private:
    struct View {
        double top = 0;
        double height = kDefaultViewHeight;
    };
    WindowLimits limits() const { return {kOverscanViews * view_.height, kMaxItems}; }
    void place_items(const TimelineItems& built, std::size_t first);
    void to_measure(const ItemKey& key);
    void apply_height(const ItemKey& key, std::optional<double> height);
    void remeasure_shown(ItemMeasure& measure);
    bool window_still_fits() const;

    HeightIndex heights_;
    View view_;
    ItemWindow chosen_;    // by the last scroll that left the window short of the view
    ItemWindow rendered_;  // by the last render
    bool rendered_at_bottom_ = true;
    // Where each item is now, and the heights measured so far: an item keeps its height when
    // items before it come or go.
    std::unordered_map<ItemKey, std::size_t, ItemKeyHash> positions_;
    std::unordered_map<ItemKey, double, ItemKeyHash> measured_;
    std::vector<ItemKey> keys_;  // as of the last render
    // The items' elements in the page by position (their framework keys are positions).
    std::unordered_map<std::size_t, ui::ElementHandle> elements_;
    std::vector<std::size_t> changed_;  // items whose content changed since the last commit
    std::set<ItemKey> flipped_seen_;
    // Items being measured after a change (or a resize), and those that changed again
    // meanwhile: an item that changes with every streamed chunk is measured at the page's pace,
    // not once a chunk.
    std::set<ItemKey> measuring_;
    std::set<ItemKey> measure_again_;
    std::set<ItemKey> resized_again_;  // of those, the ones that changed size by themselves
    // At most one scroll to the end in flight, and one more after it when content changed
    // meanwhile, however many chunks arrive.
    bool follow_in_flight_ = false;
    bool follow_again_ = false;
    // The container's width as last reported (0 until then): a new width re-measures the shown
    // items, a pass at a time, and lays out once with all the new heights.
    double view_width_ = 0;
    std::size_t remeasures_unanswered_ = 0;
    bool remeasure_again_ = false;
};

}  // namespace telmor::pages
