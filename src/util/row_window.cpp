/*
 * Works out which rows of a fixed-height list the page should hold. rows_near_view turns the
 * view's pixel span into row indices in double arithmetic, widens it by overscan and clamps it
 * into [0, count]. next_row_range calls it twice: once without overscan to test whether the shown
 * range still covers the view, and once with overscan to choose a new range.
 */
#include "util/row_window.hpp"

#include <algorithm>
#include <cmath>

namespace telmor::util {

RowRange rows_near_view(std::size_t count, double row_height, RowView view, std::size_t overscan) {
    // The negated test also rejects a NaN height; both cases give the empty range {0, 0}.
    if (count == 0 || !(row_height > 0))
        return {};
    // Row indices as doubles: a view above or below the rows gives indices out of range.
    const double rows = static_cast<double>(count);
    const double more = static_cast<double>(overscan);
    auto clamp = [&](double index) {
        if (!(index > 0))  // also NaN
            return std::size_t{0};
        return index >= rows ? count : static_cast<std::size_t>(index);
    };
    const double top_row = std::floor(view.top / row_height);
    const double bottom_row = std::floor((view.top + std::max(0.0, view.height)) / row_height);
    const std::size_t first = clamp(top_row - more);
    // The + 1 makes last exclusive past the bottom row. With height 20, top 45, view height 100
    // and overscan 2: top_row 2 and bottom_row 7 give {0, 10} when count is at least 10.
    const std::size_t last = clamp(bottom_row + 1 + more);
    // A view far below the rows clamps both ends to count and gives {count, count}, never an
    // inverted range.
    return {first, std::max(first, last)};
}

RowRange next_row_range(RowRange shown, std::size_t count, double row_height, RowView view,
                        std::size_t overscan) {
    const auto needed = rows_near_view(count, row_height, view, 0);
    // The shown.last <= count test rejects a range kept from a list that has since shrunk.
    if (shown.last <= count && shown.first <= needed.first && needed.last <= shown.last)
        return shown;
    return rows_near_view(count, row_height, view, overscan);
}

}  // namespace telmor::util
