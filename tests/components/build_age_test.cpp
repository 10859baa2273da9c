/*
 * Checks the build age text: seconds since the build are floored into minutes, hours or days,
 * using the coarsest unit that reaches one.
 */
#include "components/layout/build_age.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

TEST(BuildAge, WordsTheAgeInTheCoarsestUnitThatFits) {
    constexpr std::int64_t build = 1'700'000'000;
    const struct {
        std::int64_t age;
        const char* text;
    } cases[] = {
        {0, "just now"},  {59, "just now"},   {60, "1m ago"},    {3599, "59m ago"},
        {3600, "1h ago"}, {86399, "23h ago"}, {86400, "1d ago"}, {10 * 86400 + 5, "10d ago"},
    };
    // Each unit starts at its exact boundary: 59 s is just now, 3599 s is 59m, 86399 s is 23h, and
    // 10 days plus 5 s is 10d.
    for (const auto& c : cases)
        EXPECT_EQ(build_age_text(build + c.age, build), c.text) << "age " << c.age;
}

TEST(BuildAge, AClockEarlierThanTheBuildReadsJustNow) {
    // A negative age, with the clock earlier than the build, reads as just now.
    EXPECT_EQ(build_age_text(1'000, 5'000'000), "just now");
}

}  // namespace
}  // namespace telmor::components
