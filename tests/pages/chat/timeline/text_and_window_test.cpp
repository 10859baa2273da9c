// The clipboard literal, and the height index behind the window of shown items.
#include <gtest/gtest.h>

#include <vector>

#include "base/json.hpp"
#include "pages/chat/timeline/clipboard_script.hpp"
#include "pages/chat/timeline/item_window.hpp"

namespace telmor::pages {
namespace {

TEST(ClipboardLiteral, EvaluatesToTheExactText) {
    struct Case {
        std::string text;
        std::string expected;  // what the page gets
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"back`tick ${x} \\n \\ \"quoted\" 'single'", "back`tick ${x} \\n \\ \"quoted\" 'single'"},
        {"line\nbreak\r\ttab", "line\nbreak\r\ttab"},
        {"sep\xE2\x80\xA8par\xE2\x80\xA9", "sep\xE2\x80\xA8par\xE2\x80\xA9"},
        {"</script><script>alert(1)</script>", "</script><script>alert(1)</script>"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
        {"bad \xFF\xFE utf8 \xC3", "bad \xEF\xBF\xBD\xEF\xBF\xBD utf8 \xEF\xBF\xBD"},
        {"emoji 📄", "emoji 📄"},
    };
    for (const auto& c : cases) {
        const std::string literal = js_string_literal(c.text);
        SCOPED_TRACE(literal);
        // Plain ASCII without raw line ends: nothing can end the literal or the script line.
        for (const char byte : literal) {
            const auto ch = static_cast<unsigned char>(byte);
            EXPECT_LT(ch, 0x80);
            EXPECT_GE(ch, 0x20);
        }
        EXPECT_EQ(literal.find('`'), literal.rfind('`'));  // backticks only inside, as text
        EXPECT_EQ(Json::parse(literal).get<std::string>(), c.expected);
    }
    EXPECT_EQ(clipboard_write_script("a`b").find("`"), clipboard_write_script("a`b").rfind("`"));
}

TEST(HeightIndexTest, OffsetsAndLookups) {
    HeightIndex h;
    h.resize(5, [](std::size_t i) { return 10.0 * static_cast<double>(i + 1); });  // 10..50
    EXPECT_EQ(h.total(), 150);
    EXPECT_EQ(h.offset(0), 0);
    EXPECT_EQ(h.offset(3), 60);
    const std::pair<double, std::size_t> at[] = {{0, 0},  {9.9, 0}, {10, 1},  {59, 2},
                                                 {60, 3}, {149, 4}, {1e9, 4}, {-5, 0}};
    for (const auto& [y, index] : at)
        EXPECT_EQ(h.index_at(y), index) << y;
    h.set(1, 100);  // measured
    EXPECT_EQ(h.offset(3), 140);
    EXPECT_EQ(h.index_at(109), 1u);
    h.resize(7, [](std::size_t) { return 5.0; });  // appended items keep the measured ones
    EXPECT_EQ(h.height(1), 100);
    EXPECT_EQ(h.total(), 240);
    h.resize(2, [](std::size_t) { return 0.0; });
    EXPECT_EQ(h.total(), 110);
    HeightIndex empty;
    EXPECT_EQ(empty.index_at(10), 0u);
    EXPECT_EQ(window_around(empty, 0, 100, {100, 10}), (ItemWindow{0, 0}));
}

// The tail from a position is replaced in place when the count stays, and grows or shrinks
// otherwise; the sums follow either way.
TEST(HeightIndexTest, ReplacingTheTail) {
    HeightIndex h;
    h.resize(4, [](std::size_t) { return 10.0; });
    const std::vector<double> same_count = {1, 2};
    h.replace_from(2, same_count);
    EXPECT_EQ(h.total(), 23);
    EXPECT_EQ(h.index_at(20.5), 2u);
    const std::vector<double> longer = {7, 8, 9};
    h.replace_from(2, longer);
    EXPECT_EQ(h.size(), 5u);
    EXPECT_EQ(h.offset(3), 27);
    EXPECT_EQ(h.total(), 44);
    const std::vector<double> shorter = {5};
    h.replace_from(1, shorter);
    EXPECT_EQ(h.size(), 2u);
    EXPECT_EQ(h.total(), 15);
    h.replace_from(0, std::vector<double>{3, 3, 3, 3, 3});
    EXPECT_EQ(h.total(), 15);
    EXPECT_EQ(h.index_at(14), 4u);
}

TEST(ItemWindowTest, AroundTheViewAndAtTheEnd) {
    HeightIndex h;
    h.resize(5000, [](std::size_t) { return 100.0; });
    const WindowLimits limits{200, 150};
    EXPECT_EQ(window_around(h, 0, 1000, limits), (ItemWindow{0, 13}));
    EXPECT_EQ(window_around(h, 250000, 1000, limits), (ItemWindow{2498, 2513}));
    EXPECT_EQ(window_at_end(h, 1000, limits), (ItemWindow{4988, 5000}));
    // The item limit holds however small the items are.
    HeightIndex tiny;
    tiny.resize(1000, [](std::size_t) { return 1.0; });
    EXPECT_EQ(window_around(tiny, 0, 1000, limits).last, 150u);
    EXPECT_EQ(window_at_end(tiny, 1000, limits), (ItemWindow{850, 1000}));

    const ItemWindow shown{2498, 2513};
    EXPECT_TRUE(window_covers(h, shown, 250000, 1000, 100));
    EXPECT_FALSE(window_covers(h, shown, 249500, 1000, 100));
    EXPECT_FALSE(window_covers(h, shown, 250500, 1000, 100));
    EXPECT_TRUE(window_covers(h, {0, 13}, 0, 1000, 200));
}

}  // namespace
}  // namespace telmor::pages
