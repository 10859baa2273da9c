/*
 * Checks read_json, which returns the parsed value or an error text instead of throwing. A
 * nesting-depth check counts brackets only outside strings.
 */
#include "base/json_read.hpp"

#include <gtest/gtest.h>

#include <string>

namespace telmor {
namespace {

// For example, nested(3) gives "[[[]]]", which is three levels deep.
std::string nested(std::size_t levels, char open = '[', char close = ']') {
    return std::string(levels, open) + std::string(levels, close);
}

TEST(ReadJson, ValuesAndRefusals) {
    struct Case {
        std::string text;
        bool accepted;
        const char* error_part;  // part of the refusal's text
    };
    const Case cases[] = {
        {R"({"success":true,"data":{"n":1}})", true, ""},
        {"1e308", true, ""},
        // A number no double holds is a refusal, never an escaping exception.
        {R"({"success":true,"data":{"n":1e400}})", false, "number overflow"},
        {"-1e400", false, "number overflow"},
        {R"({"a":)", false, "parse error"},
        {"", false, "parse error"},
        {nested(max_json_depth), true, ""},
        {nested(max_json_depth + 1), false, "nested deeper than 128"},
        {nested(100000, '{', '}'), false, "nested deeper"},
        // Brackets inside strings are text, not nesting.
        {R"(["[[[[\"[[[[[)" + std::string(200, '[') + R"("])", true, ""},
    };
    for (const auto& c : cases) {
        JsonRead read = read_json(c.text);
        EXPECT_EQ(read.value.has_value(), c.accepted) << c.text.substr(0, 60);
        if (!c.accepted) {
            EXPECT_NE(read.error.find(c.error_part), std::string::npos) << read.error;
        }
    }
}

TEST(ReadJson, NestingCountsArraysAndObjectsOutsideStrings) {
    // Object, array, object, array makes depth 4, which is not deeper than 4 but is deeper than 3.
    EXPECT_FALSE(json_nests_deeper_than(R"({"a":[{"b":[]}]})", 4));
    EXPECT_TRUE(json_nests_deeper_than(R"({"a":[{"b":[]}]})", 3));
    // The escaped quote and backslash keep the string open, so only the outer array and [1] count,
    // giving depth 2.
    EXPECT_FALSE(json_nests_deeper_than(R"(["\"[[[", "\\", [1]])", 2));
}

TEST(ReadJson, CallbackSeesTheParse) {
    int keys = 0;
    // The callback sees every parse event; returning true keeps each value. The keys a, b and c
    // give 3.
    JsonRead read = read_json(R"({"a":1,"b":{"c":2}})", [&](int, Json::parse_event_t event, Json&) {
        keys += event == Json::parse_event_t::key;
        return true;
    });
    ASSERT_TRUE(read.value);
    EXPECT_EQ(keys, 3);
}

}  // namespace
}  // namespace telmor
