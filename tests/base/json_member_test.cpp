/*
 * Checks two readers of a member of a parsed Json value. For each table row, the row's text is
 * parsed and the reader's optional result is compared with the expected value. A wrong type, a
 * missing member or a root that is not an object all give nullopt.
 */
#include "base/json_member.hpp"

#include <gtest/gtest.h>

namespace telmor {
namespace {

// Only integer-typed values count: 2.0 is refused even though it is whole. The largest uint64
// value, 18446744073709551615, is accepted.
TEST(NonNegativeIntegerMember, OnlyWholeNumbersFromZeroCount) {
    struct Case {
        const char* json;
        std::optional<std::uint64_t> expected;  // of member "n"
    };
    const Case cases[] = {
        {R"({"n":0})", 0},
        {R"({"n":2})", 2},
        {R"({"n":12})", 12},
        {R"({"n":1200})", 1200},
        {R"({"n":18446744073709551615})", 18446744073709551615u},
        {R"({"n":-1})", std::nullopt},
        {R"({"n":-4})", std::nullopt},
        {R"({"n":1.5})", std::nullopt},
        {R"({"n":2.5})", std::nullopt},
        {R"({"n":2.0})", std::nullopt},
        {R"({"n":"3"})", std::nullopt},
        {R"({"n":null})", std::nullopt},
        {R"({"n":true})", std::nullopt},
        {R"({"n":[1]})", std::nullopt},
        {R"({"m":1})", std::nullopt},
        {R"({})", std::nullopt},
        // Not an object at all: nothing to read, never an exception.
        {R"(null)", std::nullopt},
        {R"([{"n":1}])", std::nullopt},
        {R"(7)", std::nullopt},
    };
    for (const auto& c : cases) {
        // The reader is also called on arrays, null and numbers at the root, and it must return
        // nullopt there rather than throw.
        EXPECT_EQ(non_negative_integer_member(Json::parse(c.json), "n"), c.expected) << c.json;
    }
}

TEST(StringMember, OnlyStringsCount) {
    struct Case {
        const char* json;
        std::optional<std::string> expected;  // of member "s"
    };
    const Case cases[] = {
        {R"({"s":"text"})", "text"},
        {R"({"s":""})", ""},
        {R"({"s":"caf\u00e9"})", "caf\xC3\xA9"},
        {R"({"s":"3","n":3})", "3"},
        {R"({"s":3})", std::nullopt},
        {R"({"s":null})", std::nullopt},
        {R"({"s":false})", std::nullopt},
        {R"({"s":["a"]})", std::nullopt},
        {R"({"s":{"a":"b"}})", std::nullopt},
        {R"({"t":"text"})", std::nullopt},
        // Not an object at all: nothing to read, never an exception.
        {R"("s")", std::nullopt},
        {R"(["s"])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(string_member(Json::parse(c.json), "s"), c.expected) << c.json;
    }
}

}  // namespace
}  // namespace telmor
