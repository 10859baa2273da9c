/*
 * Checks how status-bar service entries are read from JSON and turned into texts and dot classes.
 * read_service gives each mistyped key a fallback, and the per-entry and summary functions build
 * on the entries it returns. The sync dot, environment label and branch list are checked
 * separately.
 */
#include "components/status_bar/service_entry.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

// Parses the text of a JSON array into the entry list that the summary functions take.
std::vector<Json> services(const char* json) {
    return Json::parse(json).get<std::vector<Json>>();
}

// A port shows only when it is a non-negative integer. Running adds its start text, zombie adds
// nothing, and any other state adds stopped. State matching is case-sensitive, so Running counts
// as stopped for both the text and the dot.
TEST(ServiceEntry, DetailTextFollowsStateStartTextAndPort) {
    const struct {
        const char* entry;
        const char* detail;
        const char* dot;
    } cases[] = {
        {R"({"name":"api","state":"running","port":8080,"started_at_relative":"5m"})",
         ":8080 · up 5m", "svc-dot running"},
        {R"({"name":"api","state":"running","started_at_relative":"5m"})", " · up 5m",
         "svc-dot running"},
        {R"({"name":"api","state":"running"})", "", "svc-dot running"},
        {R"({"name":"api","state":"zombie","port":8080})", ":8080", "svc-dot zombie"},
        {R"({"name":"api","state":"stopped","port":8080})", ":8080 · stopped", "svc-dot stopped"},
        {R"({"name":"api","state":"stopped"})", "stopped", "svc-dot stopped"},
        {R"({"name":"api","state":"stopped","port":-1})", "stopped", "svc-dot stopped"},
        {R"({"name":"api","state":"stopped","port":80.5})", "stopped", "svc-dot stopped"},
        {R"({"name":"api","state":"stopped","port":"80"})", "stopped", "svc-dot stopped"},
        {R"({"name":"api","state":"Running","port":1})", ":1 · stopped", "svc-dot stopped"},
    };
    for (const auto& c : cases) {
        auto entry = read_service(Json::parse(c.entry));
        EXPECT_EQ(service_detail_text(entry), c.detail) << c.entry;
        EXPECT_EQ(service_dot_class(entry), c.dot) << c.entry;
    }
}

// A non-text name becomes ?, a null state becomes unknown, and such an entry is not active. An
// entry that is not an object gets the same name fallback.
TEST(ServiceEntry, MistypedKeysTakeTheirFallbacks) {
    auto entry = read_service(Json::parse(R"({"name":7,"state":null})"));
    EXPECT_EQ(entry.name, "?");
    EXPECT_EQ(entry.state, "unknown");
    EXPECT_FALSE(entry.active());
    EXPECT_EQ(read_service(Json("not an object")).name, "?");
}

// The text counts only running entries, and an empty list has its own wording. A lone zombie
// leaves the dot grey, but a zombie beside a running service turns it red.
TEST(ServiceEntry, SummaryCountsRunningServicesAndItsDotFlagsZombies) {
    const struct {
        const char* list;
        const char* text;
        const char* dot;
    } cases[] = {
        {"[]", "no services", "status-dot grey"},
        {R"([{"state":"stopped"}])", "0 services", "status-dot grey"},
        {R"([{"state":"zombie"}])", "0 services", "status-dot grey"},
        {R"([{"state":"running"}])", "1 service", "status-dot green"},
        {R"([{"state":"running"},{"state":"running"}])", "2 services", "status-dot green"},
        {R"([{"state":"running"},{"state":"zombie"},{"state":"stopped"}])", "1 service",
         "status-dot red"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(services_summary_text(services(c.list)), c.text) << c.list;
        EXPECT_EQ(services_summary_dot_class(services(c.list)), c.dot) << c.list;
    }
}

// Red needs active to be the boolean true and consecutive_failures a positive integer. Zero,
// negative or fractional counts read as green. A false, text or missing active reads as grey.
TEST(ServiceEntry, SyncDotIsRedOnlyWhileActiveAndFailing) {
    const struct {
        std::optional<const char*> sync;
        const char* dot;
    } cases[] = {
        {std::nullopt, "status-dot grey"},
        {R"({"active":true,"consecutive_failures":2})", "status-dot red"},
        {R"({"active":true})", "status-dot green"},
        {R"({"active":true,"consecutive_failures":0})", "status-dot green"},
        {R"({"active":true,"consecutive_failures":-3})", "status-dot green"},
        {R"({"active":true,"consecutive_failures":1.5})", "status-dot green"},
        {R"({"active":false,"consecutive_failures":5})", "status-dot grey"},
        {R"({"active":"true"})", "status-dot grey"},
        {R"({})", "status-dot grey"},
    };
    for (const auto& c : cases) {
        std::optional<Json> sync;
        if (c.sync)
            sync = Json::parse(*c.sync);
        EXPECT_EQ(sync_dot_class(sync), c.dot) << c.sync.value_or("none");
    }
}

TEST(ServiceEntry, EnvironmentLabelShortensOnlyProduction) {
    EXPECT_EQ(environment_label("production"), "prod");
    EXPECT_EQ(environment_label("local"), "local");
    EXPECT_EQ(environment_label("staging"), "staging");
    // Only the exact lowercase name is shortened.
    EXPECT_EQ(environment_label("Production"), "Production");
}

TEST(ServiceEntry, BranchesDropNonTextsAndEveryLeadingPlusMarker) {
    auto branches =
        read_branches(Json::parse(R"(["main", "+ feature", "+ + x", 3, "a + b", "+"])"));
    // Non-text items are dropped and repeated leading plus markers are stripped, but a bare + and
    // an inner + survive. A non-array input gives no branches.
    EXPECT_EQ(branches, (std::vector<std::string>{"main", "feature", "x", "a + b", "+"}));
    EXPECT_TRUE(read_branches(Json::parse(R"({"main":1})")).empty());
}

}  // namespace
}  // namespace telmor::components
