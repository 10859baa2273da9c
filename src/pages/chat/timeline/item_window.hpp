#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace telmor::pages {

// The heights of the timeline's items (measured, or estimated until measured) with their
// running sums, so the item at a scroll offset and the height of a run of items are found in
// logarithmic time at any length.
class HeightIndex {
  public:
    // Keeps the heights of the first `count` items; new items get `estimate(i)`.
    template <typename Estimate>
    void resize(std::size_t count, Estimate estimate) {
        const std::size_t old = heights_.size();
        heights_.resize(count);
        for (std::size_t i = old; i < count; ++i)
            heights_[i] = estimate(i);
        if (count != old)
            rebuild();
    }
    // Replaces the heights from `first` on by `tail` (the items from there were rebuilt or
    // moved): in place when the count stays, so a streamed chunk costs no rebuild.
    void replace_from(std::size_t first, std::span<const double> tail);
    void set(std::size_t index, double height);
    double height(std::size_t index) const { return heights_[index]; }
    std::size_t size() const { return heights_.size(); }
    // The summed height of items [0, index).
    double offset(std::size_t index) const;
    double total() const { return offset(heights_.size()); }
    // The item that covers offset `y` (the last one when y is past the end; 0 when empty).
    std::size_t index_at(double y) const;

  private:
    void rebuild();
    void push_back(double height);
    std::vector<double> heights_;
    std::vector<double> tree_;  // Fenwick tree over heights_, 1-based
};

// Items [first, last) are in the page; the rest are spacers.
struct ItemWindow {
    std::size_t first = 0;
    std::size_t last = 0;
    friend bool operator==(const ItemWindow&, const ItemWindow&) = default;
};

struct WindowLimits {
    double overscan_px = 0;     // kept in the page beyond each edge of the view
    std::size_t max_items = 0;  // never more items than this
};

// The items around a view of the container at `top` of height `view_height`.
ItemWindow window_around(const HeightIndex& heights, double top, double view_height,
                         WindowLimits limits);
// The last items, enough to fill the view and the overscan above it.
ItemWindow window_at_end(const HeightIndex& heights, double view_height, WindowLimits limits);
// Whether `shown` still covers the view at `top` (with a margin of `margin_px` beyond it).
bool window_covers(const HeightIndex& heights, ItemWindow shown, double top, double view_height,
                   double margin_px);

}  // namespace telmor::pages
