#include "pages/chat/timeline/item_window.hpp"

#include <algorithm>
#include <bit>

namespace telmor::pages {

void HeightIndex::rebuild() {
    const std::size_t n = heights_.size();
    tree_.assign(n + 1, 0.0);
    for (std::size_t i = 1; i <= n; ++i) {
        tree_[i] += heights_[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            tree_[parent] += tree_[i];
    }
}

void HeightIndex::replace_from(std::size_t first, std::span<const double> tail) {
    first = std::min(first, heights_.size());
    if (first + tail.size() == heights_.size()) {
        for (std::size_t i = 0; i < tail.size(); ++i)
            set(first + i, tail[i]);
        return;
    }
    // The sums of a prefix do not depend on what follows it: keep them and add the new tail, so
    // a message added to a long session costs its own items, not the session's.
    heights_.resize(first);
    tree_.resize(first + 1);
    for (double height : tail)
        push_back(height);
}

// Adds the node of the new last item: its children's sums, then its height, in the order
// rebuild() adds them (the same sums to the last bit).
void HeightIndex::push_back(double height) {
    heights_.push_back(height);
    const std::size_t i = heights_.size();
    tree_.resize(i + 1);
    std::size_t children[64];
    std::size_t count = 0;
    for (std::size_t j = i - 1; j > i - (i & (~i + 1)); j -= j & (~j + 1))
        children[count++] = j;
    double sum = 0.0;
    while (count > 0)
        sum += tree_[children[--count]];
    tree_[i] = sum + height;
}

void HeightIndex::set(std::size_t index, double height) {
    if (index >= heights_.size())
        return;
    const double delta = height - heights_[index];
    if (delta == 0)
        return;
    heights_[index] = height;
    for (std::size_t i = index + 1; i < tree_.size(); i += i & (~i + 1))
        tree_[i] += delta;
}

double HeightIndex::offset(std::size_t index) const {
    double sum = 0;
    for (std::size_t i = std::min(index, heights_.size()); i > 0; i -= i & (~i + 1))
        sum += tree_[i];
    return sum;
}

std::size_t HeightIndex::index_at(double y) const {
    const std::size_t n = heights_.size();
    if (n == 0)
        return 0;
    // Descend the tree: the largest count of leading items whose sum stays at or below y.
    std::size_t pos = 0;
    double remaining = y;
    for (std::size_t step = std::bit_floor(n); step > 0; step >>= 1) {
        const std::size_t next = pos + step;
        if (next <= n && tree_[next] <= remaining) {
            pos = next;
            remaining -= tree_[next];
        }
    }
    return std::min(pos, n - 1);
}

ItemWindow window_around(const HeightIndex& heights, double top, double view_height,
                         WindowLimits limits) {
    const std::size_t n = heights.size();
    if (n == 0)
        return {};
    const std::size_t first = heights.index_at(std::max(0.0, top - limits.overscan_px));
    std::size_t last = heights.index_at(top + view_height + limits.overscan_px) + 1;
    last = std::min({last, n, first + limits.max_items});
    return {first, std::max(last, first + 1)};
}

ItemWindow window_at_end(const HeightIndex& heights, double view_height, WindowLimits limits) {
    const std::size_t n = heights.size();
    if (n == 0)
        return {};
    const double total = heights.total();
    const std::size_t first =
        heights.index_at(std::max(0.0, total - view_height - limits.overscan_px));
    return {std::max(first, n > limits.max_items ? n - limits.max_items : 0), n};
}

bool window_covers(const HeightIndex& heights, ItemWindow shown, double top, double view_height,
                   double margin_px) {
    if (shown.first >= shown.last)
        return heights.size() == 0;
    const double from = heights.offset(shown.first);
    const double to = heights.offset(shown.last);
    const bool top_covered = shown.first == 0 || from <= std::max(0.0, top - margin_px);
    const bool bottom_covered = shown.last == heights.size() || to >= top + view_height + margin_px;
    return top_covered && bottom_covered;
}

}  // namespace telmor::pages
