/*
 * Tests parse_update_info, which returns a variant holding either an UpdateInfo or an error text,
 * plus manifest_url and the default check options. Error texts are compared exactly, so any change
 * to their wording must be made in these tables as well.
 */
#include <gtest/gtest.h>

#include "api/update.hpp"
#include "api/update_info.hpp"

namespace telmor::api {
namespace {

constexpr const char* full =
    R"({"version":"0.2.0-nightly.abcdef0","commit":"abcdef0123","commit_short":"abcdef0",
  "channel":"nightly","published":"2026-01-05T09:04:03Z",
  "assets":{"desktop-macos-arm64":"https://r/d.tar.gz","server-macos-arm64":"https://r/s.tar.gz"}})";

TEST(UpdateInfo, ReadsEveryMember) {
    auto parsed = parse_update_info(full);
    ASSERT_TRUE(std::holds_alternative<UpdateInfo>(parsed)) << std::get<std::string>(parsed);
    // Assets are given in the order desktop, then server; the whole value is compared through
    // UpdateInfo's equality.
    EXPECT_EQ(std::get<UpdateInfo>(parsed),
              (UpdateInfo{"0.2.0-nightly.abcdef0",
                          "abcdef0123",
                          "abcdef0",
                          "nightly",
                          "2026-01-05T09:04:03Z",
                          {"https://r/d.tar.gz", "https://r/s.tar.gz"}}));
}

// Rules: assets may be empty and its members null; unknown members are ignored, even when
// repeated; whitespace around the object is allowed. Known members must appear exactly once at
// both levels, and type errors name the kind found and the type expected.
TEST(UpdateInfo, ReadingRules) {
    const std::string base =
        R"("version":"v","commit":"c","commit_short":"s","channel":"nightly","published":"p")";
    struct Case {
        std::string body;
        std::string error;  // empty: reads
    };
    const Case cases[] = {
        {"{" + base + R"(,"assets":{}})", ""},
        {"{" + base + R"(,"assets":{"desktop-macos-arm64":null},"extra":[1,{"x":2}]})", ""},
        {"{" + base + R"(,"assets":{},"extra":1,"extra":2})", ""},
        {"  {" + base + R"(,"assets":{}}  )" + "\n", ""},
        {"{" + base + "}", "missing field `assets`"},
        {R"({"commit":"c","commit_short":"s","channel":"n","published":"p","assets":{}})",
         "missing field `version`"},
        {"{" + base + R"(,"version":"again","assets":{}})", "duplicate field `version`"},
        {"{" + base + R"(,"assets":{"server-macos-arm64":"a","server-macos-arm64":"b"}})",
         "duplicate field `server-macos-arm64`"},
        {"{" + base + R"(,"assets":{},"assets":{}})", "duplicate field `assets`"},
        {R"({"version":3,"commit":"c","commit_short":"s","channel":"n","published":"p","assets":{}})",
         "invalid type: integer `3`, expected a string"},
        {"{" + base + R"(,"assets":{"desktop-macos-arm64":true}})",
         "invalid type: boolean `true`, expected a string"},
        {"{" + base + R"(,"assets":[]})", "invalid type: sequence, expected struct Assets"},
        {"{" + base + R"(,"assets":"none"})",
         "invalid type: string \"none\", expected struct Assets"},
        {"[]", "invalid type: sequence, expected struct UpdateInfo"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_update_info(c.body);
        // An empty error string means the body must parse; on failure the parser's message is
        // printed to explain why.
        if (c.error.empty()) {
            EXPECT_TRUE(std::holds_alternative<UpdateInfo>(parsed))
                << c.body << ": " << std::get<std::string>(parsed);
        } else {
            ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << c.body;
            EXPECT_EQ(std::get<std::string>(parsed), c.error) << c.body;
        }
    }
}

TEST(UpdateInfo, NotJsonIsAnError) {
    // The last two were an escaping out_of_range exception and a value too deep to work with.
    const std::string bodies[] = {
        "",
        "{",
        "not json",
        R"({"version":"v"} trailing)",
        "{}{}",
        R"({"version":"v","extra":1e400})",
        R"({"extra":)" + std::string(100000, '[') + std::string(100000, ']') + "}"};
    // Each body must produce a non-empty error text instead of throwing. This includes text after
    // the object and two objects in a row.
    for (const auto& body : bodies) {
        auto parsed = parse_update_info(body);
        ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << body.substr(0, 80);
        EXPECT_FALSE(std::get<std::string>(parsed).empty());
    }
}

TEST(UpdateCheckSettings, ManifestUrlAndBuildSettings) {
    EXPECT_EQ(manifest_url("https://releases.example", "nightly"),
              "https://releases.example/nightly/latest.json");
    auto options = default_update_check_options();
    EXPECT_EQ(options.channel, "nightly");
    EXPECT_EQ(options.limit, std::chrono::seconds(10));
    // Without a trailing slash on the base, manifest_url can append "/<channel>/latest.json"
    // without producing a double slash.
    EXPECT_TRUE(options.base_url.starts_with("https://"));
    EXPECT_FALSE(options.base_url.ends_with("/"));
    EXPECT_NE(options.current_version.find("-nightly."), std::string::npos);
}

}  // namespace
}  // namespace telmor::api
