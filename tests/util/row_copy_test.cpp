/*
 * Tests copying a selection of list rows as text. RowSelection::from_json reads first and last row
 * indices, optional partial ends first_tail and last_head, and optional before and after text, and
 * rejects any detail that names no valid range. selected_rows_text joins the rows with the
 * separator, taking the partial ends in place of the end rows, fetching the other rows from the
 * callback, and leaving out rows past the count. clipboard_write_script wraps any text as a
 * JavaScript string literal passed to navigator.clipboard.writeText.
 */
#include "util/row_copy.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telmor::util {
namespace {

// Row callback: row 2 is "row 2", so "w 2" is its tail and "ro" is the head of row 5.
std::string row(std::size_t i) {
    return "row " + std::to_string(i);
}

TEST(RowCopyTest, TheSelectedRowsWholeAndTheirPartialEnds) {
    struct Case {
        const char* name;
        Json detail;
        std::size_t count;
        std::string expected;
    };
    // In the first case, "w 2" stands for row 2 and "ro" for row 5, rows 3 and 4 come from the
    // callback, and all are joined by "\n". Two empty partial ends joined give just "\n".
    const Case cases[] = {
        {"rows the page no longer holds come whole from the rows",
         {{"first", 2}, {"last", 5}, {"first_tail", "w 2"}, {"last_head", "ro"}},
         10,
         "w 2\nrow 3\nrow 4\nro"},
        {"no partial ends: every row whole", {{"first", 0}, {"last", 2}}, 3, "row 0\nrow 1\nrow 2"},
        {"an empty partial end stays empty",
         {{"first", 1}, {"last", 2}, {"first_tail", ""}, {"last_head", ""}},
         5,
         "\n"},
        {"text outside the list around the rows",
         {{"first", 0}, {"last", 1}, {"before", "title\n"}, {"after", "\nstatus"}},
         2,
         "title\nrow 0\nrow 1\nstatus"},
        {"one row, from its start point to past the list",
         {{"first", 4}, {"last", 4}, {"first_tail", "w 4"}, {"after", "!"}},
         5,
         "w 4!"},
        {"rows past the list's end are left out", {{"first", 1}, {"last", 9}}, 3, "row 1\nrow 2"},
        {"an empty list gives the text outside it",
         {{"first", 0}, {"last", 0}, {"before", "a"}, {"after", "b"}},
         0,
         "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto selection = RowSelection::from_json(c.detail);
        ASSERT_TRUE(selection);
        EXPECT_EQ(selected_rows_text(*selection, c.count, row, "\n"), c.expected);
    }
}

TEST(RowCopyTest, ADetailThatNamesNoRows) {
    // Each detail is rejected: null, an array, a missing first or last, a negative, fractional or
    // string index, and first after last.
    const Json details[] = {
        Json(),
        Json::array(),
        {{"first", 1}},
        {{"last", 1}},
        {{"first", -1}, {"last", 2}},
        {{"first", 1.5}, {"last", 2}},
        {{"first", "1"}, {"last", 2}},
        {{"first", 3}, {"last", 2}},
    };
    for (const auto& detail : details)
        EXPECT_FALSE(RowSelection::from_json(detail)) << detail.dump();
}

TEST(RowCopyTest, TheClipboardScriptCarriesAnyTextAsALiteral) {
    EXPECT_EQ(clipboard_write_script("a\"b\n</script>\u2028"),
              "navigator.clipboard.writeText(\"a\\\"b\\n</script>\\u2028\").then(() => {}, () => "
              "{});");
}

}  // namespace
}  // namespace telmor::util
