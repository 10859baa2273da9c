/*
 * Tests how a time is read from a JSON record's RFC 3339 fields. sort_timestamp takes the first
 * parseable of raised_at, created_at and updated_at, in that order, and returns milliseconds since
 * the epoch, or 0 when none parses or the record is not an object. relative_time_from prefers
 * updated_at, skips an empty value, but stops with an empty result at an unparseable one. It turns
 * the age into a short "ago" label against a given instant or, with no instant given, the system
 * clock.
 */
#include "util/record_time.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "base/wall_clock.hpp"

namespace telmor::util {
namespace {

using std::chrono::seconds;
using std::chrono::system_clock;

// Rebuilds parse_rfc3339's result as a system_clock time_point; it is only called with strings
// that parse.
system_clock::time_point at(const char* rfc3339) {
    return system_clock::time_point(parse_rfc3339(rfc3339)->time_since_epoch());
}

TEST(SortTimestamp, TakesFirstParseableKeyInOrder) {
    struct Case {
        const char* name;
        Json record;
        std::int64_t expected;
    };
    // 2024-01-01T00:00:00Z is 1704067200000 ms, so raised_at one second later gives 1704067201000.
    // Empty strings and the number 5 are skipped, and .123987 s truncates to 123 ms.
    const Case cases[] = {
        {"raised_at first",
         {{"raised_at", "2024-01-01T00:00:01Z"}, {"created_at", "2024-01-01T00:00:00Z"}},
         1704067201000},
        {"unparseable raised_at skipped",
         {{"raised_at", "soon"}, {"created_at", "2024-01-01T00:00:00Z"}},
         1704067200000},
        {"empty and non-string skipped",
         {{"raised_at", ""}, {"created_at", 5}, {"updated_at", "2024-01-01T00:00:00Z"}},
         1704067200000},
        {"offset converted to UTC", {{"created_at", "2024-01-01T02:00:00+02:00"}}, 1704067200000},
        {"fraction kept to the millisecond",
         {{"created_at", "2024-01-01T00:00:00.123987Z"}},
         1704067200123},
        {"no keys", Json::object(), 0},
        {"nothing parses", {{"raised_at", "x"}, {"created_at", "y"}, {"updated_at", "z"}}, 0},
        {"not an object", Json::array({"2024-01-01T00:00:00Z"}), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(sort_timestamp(c.record), c.expected) << c.name;
    }
}

TEST(RelativeTime, AgeBoundaries) {
    const auto created = at("2024-01-01T00:00:00Z");
    const Json record = {{"created_at", "2024-01-01T00:00:00Z"}};
    struct Case {
        std::int64_t age_s;
        const char* expected;
    };
    // Negative ages and ages under 60 s are "just now". Past that the label uses minutes below
    // 3600 s, hours below 86400 s, then days. Months of 30 days (2592000 s) start at 30 days, and
    // years of 360 days start at 31104000 s, so 62208000 s is "2y ago".
    const Case cases[] = {
        {-3600, "just now"},  {0, "just now"},      {59, "just now"},       {60, "1m ago"},
        {3599, "59m ago"},    {3600, "1h ago"},     {86399, "23h ago"},     {86400, "1d ago"},
        {2591999, "29d ago"}, {2592000, "1mo ago"}, {31103999, "11mo ago"}, {31104000, "1y ago"},
        {62208000, "2y ago"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relative_time_from(record, created + seconds(c.age_s)), c.expected) << c.age_s;
    }
}

TEST(RelativeTime, FractionOfASecondIsDroppedNotRounded) {
    const Json record = {{"created_at", "2024-01-01T00:00:00.500Z"}};
    // 59.9 s old: still under a minute.
    EXPECT_EQ(relative_time_from(record, at("2024-01-01T00:01:00.400Z")), "just now");
    // From .500 to .500 one minute later is exactly 60 s.
    EXPECT_EQ(relative_time_from(record, at("2024-01-01T00:01:00.500Z")), "1m ago");
}

TEST(RelativeTime, KeyChoice) {
    const auto now = at("2024-01-02T00:00:00Z");
    struct Case {
        const char* name;
        Json record;
        const char* expected;
    };
    const Case cases[] = {
        {"updated_at wins",
         {{"updated_at", "2024-01-01T23:00:00Z"}, {"created_at", "2023-01-01T00:00:00Z"}},
         "1h ago"},
        {"empty updated_at falls through",
         {{"updated_at", ""}, {"created_at", "2024-01-01T00:00:00Z"}},
         "1d ago"},
        {"unparseable updated_at stops",
         {{"updated_at", "later"}, {"created_at", "2024-01-01T00:00:00Z"}},
         ""},
        {"raised_at last", {{"raised_at", "2024-01-01T23:59:00Z"}}, "1m ago"},
        {"no keys", Json::object(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relative_time_from(c.record, now), c.expected) << c.name;
    }
}

TEST(RelativeTime, OneHourInTheFutureUsingTheSystemClock) {
    const auto future = system_clock::now() + std::chrono::hours(1);
    const Json record = {
        {"created_at",
         format_rfc3339(std::chrono::time_point_cast<std::chrono::microseconds>(future))}};
    // An instant in the future is a negative age and shows as "just now".
    EXPECT_EQ(relative_time_from(record), "just now");
}

}  // namespace
}  // namespace telmor::util
