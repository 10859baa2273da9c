#pragma once

#include <cstddef>

// Long lists of rows of one fixed height (a file's lines, the chat list) keep in the page only
// the rows near the view; spacers above and below stand in for the rest, so the scroll height
// and the place of every row stay what they would be with all rows there.
namespace telmor::util {

// Rows [first, last) are in the page.
struct RowRange {
    std::size_t first = 0;
    std::size_t last = 0;
    std::size_t size() const { return last - first; }
    friend bool operator==(const RowRange&, const RowRange&) = default;
};

struct RowView {
    double top = 0;     // scroll offset from the first row's top (negative: above the rows)
    double height = 0;  // the view's height
};

// The rows the view shows, with `overscan` more on each side, within [0, count). A view that
// lies wholly above or below the rows (and their overscan) holds none of them.
RowRange rows_near_view(std::size_t count, double row_height, RowView view, std::size_t overscan);

// What the page should hold after a scroll: `shown` while it still holds every row the view
// shows, else the rows around the view with `overscan` on each side. Keeping the range while it
// covers the view spares a render on most scroll events.
RowRange next_row_range(RowRange shown, std::size_t count, double row_height, RowView view,
                        std::size_t overscan);

}  // namespace telmor::util
