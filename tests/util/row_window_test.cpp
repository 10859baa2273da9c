#include "util/row_window.hpp"

#include <gtest/gtest.h>

namespace telmor::util {
namespace {

TEST(RowWindowTest, RowsNearTheView) {
    struct Case {
        const char* name;
        std::size_t count;
        RowView view;
        std::size_t overscan;
        RowRange expected;
    };
    // Rows of 20 px.
    const Case cases[] = {
        {"no rows", 0, {0, 400}, 10, {0, 0}},
        {"top of a long list", 20000, {0, 400}, 10, {0, 31}},
        {"middle: a row cut at each edge", 20000, {1010, 400}, 5, {45, 76}},
        {"last rows", 20000, {399600, 400}, 10, {19970, 20000}},
        {"view past the end holds none", 100, {5000, 400}, 2, {100, 100}},
        {"view ending within the overscan", 100, {-600, 400}, 12, {0, 3}},
        {"view far above holds none", 100, {-2000, 400}, 10, {0, 0}},
        {"above the rows", 100, {-300, 400}, 0, {0, 6}},
        {"fewer rows than the view", 3, {0, 400}, 10, {0, 3}},
        {"a view of no height still holds a row", 100, {200, 0}, 0, {10, 11}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rows_near_view(c.count, 20, c.view, c.overscan), c.expected);
    }
}

TEST(RowWindowTest, KeepsTheRangeWhileItCoversTheView) {
    const RowRange shown{40, 100};
    // Still covered: no change, however far the view moved within it.
    EXPECT_EQ(next_row_range(shown, 1000, 20, {800, 400}, 30), shown);
    EXPECT_EQ(next_row_range(shown, 1000, 20, {1590, 400}, 30), shown);
    // Uncovered at either edge: the rows around the view with the overscan.
    EXPECT_EQ(next_row_range(shown, 1000, 20, {1700, 400}, 30), (RowRange{55, 136}));
    EXPECT_EQ(next_row_range(shown, 1000, 20, {700, 400}, 30), (RowRange{5, 86}));
    // Rows gone since (a shorter file loaded): chosen again.
    EXPECT_EQ(next_row_range(shown, 50, 20, {800, 400}, 30), (RowRange{10, 50}));
}

}  // namespace
}  // namespace telmor::util
