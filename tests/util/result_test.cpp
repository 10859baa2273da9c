/*
 * Tests Result<T>, which holds either a value or an error string made with fail. The tests cover
 * string values, move-only values and Result<void>.
 */
#include "util/result.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace telmor::util {
namespace {

// Returns the digit's value, which converts to a successful Result, or a failure naming the
// character.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9')
        return fail(std::string("not a digit: ") + c);
    return c - '0';
}

TEST(Result, ValueOrFailure) {
    auto good = parse_digit('7');
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    auto bad = parse_digit('x');
    // The Result itself tests false when it holds a failure.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "not a digit: x");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, StringValueIsNotMistakenForFailure) {
    Result<std::string> value = std::string("text");
    // fail marks the text as an error, so a string value and a failure with the same text stay
    // distinct.
    Result<std::string> failure = fail("text");
    EXPECT_TRUE(value.ok());
    EXPECT_FALSE(failure.ok());
    EXPECT_EQ(*value, failure.error());
}

TEST(Result, MoveOnlyValues) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(3);
    // Calling value() on an rvalue Result moves the unique_ptr out.
    auto owned = std::move(r).value();
    EXPECT_EQ(*owned, 3);
}

TEST(Result, VoidResult) {
    // A default-constructed Result<void> is a success.
    Result<void> done;
    Result<void> failed = fail("closed");
    EXPECT_TRUE(done.ok());
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "closed");
}

}  // namespace
}  // namespace telmor::util
