/*
 * Checks parse_route and print_route on a table of paths, and in_main_layout on the three route
 * kinds. Each path must parse to the expected Route and print to the expected text. That text must
 * also parse back to the same Route, so printing has to escape whatever parsing would decode.
 */
#include <gtest/gtest.h>

#include "app/routes.hpp"

namespace telmor::app {

// Readable failures instead of byte dumps.
void PrintTo(const Route& route, std::ostream* out) {
    // Indexed by the kind's integer value, so the names must follow the order of Route's kinds.
    static constexpr const char* names[] = {"Chat", "Terminal", "NotFound"};
    *out << names[static_cast<int>(route.kind)];
    for (const auto& s : route.segments)
        *out << " '" << s << "'";
}

namespace {

struct ParseCase {
    const char* path;
    Route expected;
    const char* printed;
};

// Shows only the path, so a failing parameter is reported by its input.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << '"' << c.path << '"';
}

class RouteParse : public testing::TestWithParam<ParseCase> {};

TEST_P(RouteParse, ParsesAndPrints) {
    const auto& c = GetParam();
    Route route = parse_route(c.path);
    EXPECT_EQ(route, c.expected) << c.path;
    EXPECT_EQ(print_route(route), c.printed) << c.path;
    // What a route prints must lead back to the same route.
    EXPECT_EQ(parse_route(print_route(route)), route) << c.path;
}

// The query and fragment are cut off before splitting. Segments are percent-decoded before
// matching, so /ch%61t is chat, and matching is case-sensitive. Anything else is not_found with
// its decoded segments. Printing encodes a space, "/", "%" and valid non-ASCII text as %XX, so
// "100%" prints as /100%25 and parses back to the same segment.
INSTANTIATE_TEST_SUITE_P(
    Paths, RouteParse,
    testing::Values(ParseCase{"/", Route::chat(), "/chat"}, ParseCase{"", Route::chat(), "/chat"},
                    ParseCase{"/chat", Route::chat(), "/chat"},
                    ParseCase{"/chat/", Route::chat(), "/chat"},
                    ParseCase{"/chat?x=1#y", Route::chat(), "/chat"},
                    ParseCase{"/chat#frag/more?x", Route::chat(), "/chat"},
                    ParseCase{"/ch%61t", Route::chat(), "/chat"},
                    ParseCase{"/terminal", Route::terminal(), "/terminal"},
                    ParseCase{"/terminal/", Route::terminal(), "/terminal"},
                    ParseCase{"/Chat", Route::not_found({"Chat"}), "/Chat"},
                    ParseCase{"/chat/extra", Route::not_found({"chat", "extra"}), "/chat/extra"},
                    // One trailing "/" is dropped on parsing, so an empty last segment prints
                    // with one more.
                    ParseCase{"/chat//", Route::not_found({"chat", ""}), "/chat//"},
                    ParseCase{"///", Route::not_found({"", ""}), "///"},
                    ParseCase{"////", Route::not_found({"", "", ""}), "////"},
                    ParseCase{"//a", Route::not_found({"", "a"}), "//a"},
                    ParseCase{"/settings", Route::not_found({"settings"}), "/settings"},
                    ParseCase{"/x?next=/chat", Route::not_found({"x"}), "/x"},
                    ParseCase{"/a%20b", Route::not_found({"a b"}), "/a%20b"},
                    ParseCase{"/caf%C3%A9/%2F", Route::not_found({"caf\xC3\xA9", "/"}),
                              "/caf%C3%A9/%2F"},
                    // Bytes that do not decode to text keep the segment as written.
                    ParseCase{"/%ff", Route::not_found({"%ff"}), "/%25ff"},
                    ParseCase{"/100%", Route::not_found({"100%"}), "/100%25"},
                    ParseCase{"/%zz", Route::not_found({"%zz"}), "/%25zz"},
                    // Raw bytes that are not text are kept, and printed, as written.
                    ParseCase{"/\x80", Route::not_found({"\x80"}), "/\x80"},
                    ParseCase{"/a\xff%41/b", Route::not_found({"a\xff%41", "b"}), "/a\xff%41/b"},
                    ParseCase{"/%C3\xA9", Route::not_found({"\xC3\xA9"}), "/%C3%A9"}));

// A not_found route with no segments prints nothing, not even "/".
TEST(RoutePrint, NotFoundWithoutSegmentsIsEmpty) {
    EXPECT_EQ(print_route(Route::not_found({})), "");
}

// Chat and terminal share the main layout; a not_found page is shown on its own.
TEST(RouteLayout, OnlyNotFoundStandsAlone) {
    EXPECT_TRUE(in_main_layout(Route::chat()));
    EXPECT_TRUE(in_main_layout(Route::terminal()));
    EXPECT_FALSE(in_main_layout(Route::not_found({"settings"})));
}

}  // namespace
}  // namespace telmor::app
