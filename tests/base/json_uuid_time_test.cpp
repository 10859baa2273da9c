/*
 * Checks three helpers: compact JSON output with sorted keys, random version-4 UUIDs, and RFC 3339
 * timestamps. Each accepted RFC 3339 text is formatted back in UTC with six fraction digits, and
 * that output must parse again to the same instant. A table of refusals covers bad dates, bad
 * times, a missing zone, an empty fraction and trailing text.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "base/json.hpp"
#include "base/uuid.hpp"
#include "base/wall_clock.hpp"

namespace telmor {
namespace {

TEST(Json, CompactWithKeysInAscendingByteOrder) {
    Json v;
    v["zeta"] = 1;
    v["Alpha"] = Json::array({true, nullptr});
    v["alpha"] = Json{{"b", "x"}, {"a", 2.5}};
    v["_"] = "é";
    // Keys sort by byte value: 'A' (0x41) comes before '_' (0x5F), which comes before 'a' (0x61).
    // The keys of nested objects are sorted too.
    EXPECT_EQ(to_compact(v), R"({"Alpha":[true,null],"_":"é","alpha":{"a":2.5,"b":"x"},"zeta":1})");
}

TEST(Uuid, IsVersion4LowerCaseHyphenatedAndUnique) {
    // The third group must start with version digit 4, and the fourth group with one of 8, 9, a or
    // b.
    const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = new_uuid_v4();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    // A set of 200 entries means no id repeated.
    EXPECT_EQ(seen.size(), 200u);
}

struct Rfc3339Case {
    const char* text;
    const char* utc;  // formatted back, or nullptr when the text must be refused
};

class Rfc3339Table : public ::testing::TestWithParam<Rfc3339Case> {};

TEST_P(Rfc3339Table, ParsesToUtcAndFormatsBack) {
    const auto& c = GetParam();
    auto parsed = parse_rfc3339(c.text);
    if (c.utc == nullptr) {
        EXPECT_FALSE(parsed) << c.text;
        return;
    }
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(format_rfc3339(*parsed), c.utc);
    // And the formatted text reads back to the same instant.
    EXPECT_EQ(parse_rfc3339(format_rfc3339(*parsed)), parsed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Rfc3339Table,
    ::testing::Values(Rfc3339Case{"2026-12-12T13:30:14Z", "2026-12-12T13:30:14Z"},
                      Rfc3339Case{"2026-12-12t13:30:14z", "2026-12-12T13:30:14Z"},
                      Rfc3339Case{"2026-12-12 13:30:14Z", "2026-12-12T13:30:14Z"},
                      Rfc3339Case{"2026-12-12T13:30:14.5Z", "2026-12-12T13:30:14.500000Z"},
                      Rfc3339Case{"2026-12-12T13:30:14.123456789Z", "2026-12-12T13:30:14.123456Z"},
                      Rfc3339Case{"2026-12-12T01:30:00+02:00", "2026-12-11T23:30:00Z"},
                      Rfc3339Case{"2026-12-31T23:30:00-01:00", "2027-01-01T00:30:00Z"},
                      Rfc3339Case{"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
                      Rfc3339Case{"1970-01-01T00:00:00Z", "1970-01-01T00:00:00Z"},
                      Rfc3339Case{"2023-02-29T00:00:00Z", nullptr},
                      Rfc3339Case{"2026-13-01T00:00:00Z", nullptr},
                      Rfc3339Case{"2026-12-12T24:00:00Z", nullptr},
                      Rfc3339Case{"2026-12-12T13:30:14", nullptr},
                      Rfc3339Case{"2026-12-12T13:30:14.Z", nullptr},
                      Rfc3339Case{"2026-12-12T13:30:14Zjunk", nullptr},
                      Rfc3339Case{"2026-12-12", nullptr}, Rfc3339Case{"", nullptr}));

TEST(Time, NowIsMillisecondsSinceTheEpoch) {
    auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    auto now = now_unix_ms();
    EXPECT_GE(now, before);
    // The result must not be earlier than the clock read just before, and at most 60,000 ms later.
    EXPECT_LT(now - before, 60'000);
}

}  // namespace
}  // namespace telmor
