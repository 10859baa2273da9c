/*
 * Checks that reading preferences from JSON keeps each key only when its value has the expected
 * JSON kind. It also checks that redaction masks secret values before logging, and that the
 * project list and a project's filesystem path are read from agent answers with malformed entries
 * skipped.
 */
#include "chat/state/preferences.hpp"

#include <gtest/gtest.h>

namespace telmor::chat {
namespace {

TEST(PreferencesTest, KeysAreReadOnlyWithTheirKind) {
    struct Case {
        const char* json;
        Preferences expected;
    };
    // Builds an expected Preferences by default-constructing one and letting the given lambda set
    // just the fields the case should produce.
    const auto prefs = [](auto&& fill) {
        Preferences p;
        fill(p);
        return p;
    };
    // An empty string is kept for active_project_id but dropped for backend_api_key, backend_env
    // and agent_api_key. Both "null" and "{}" yield all defaults.
    const Case cases[] = {
        {"{}", {}},
        {"null", {}},
        {R"({"active_project_id":""})", prefs([](Preferences& p) { p.active_project_id = ""; })},
        {R"({"active_project_id":3,"backend_api_key":"","backend_env":""})", {}},
        {R"({"roles":[1,2]})", {}},
        {R"({"roles":["ops",5,"dev"]})", prefs([](Preferences& p) {
             // Non-string items are dropped from roles. When none are strings, as with [1,2],
             // roles stays unset rather than empty.
             p.roles = {{"ops", "dev"}};
         })},
        {R"({"onboarding_completed":false})",
         prefs([](Preferences& p) { p.onboarding_completed = false; })},
        {R"({"onboarding_completed":"yes"})", {}},
        {R"({"agent_url":"http://h:1","agent_api_key":""})",
         prefs([](Preferences& p) { p.agent_url = "http://h:1"; })},
        {R"({"backend_api_key":"k","backend_user_name":"Ann","backend_env":"prod"})",
         prefs([](Preferences& p) {
             p.backend_api_key = "k";
             p.backend_user_name = "Ann";
             p.backend_env = "prod";
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(read_preferences(Json::parse(c.json)), c.expected);
    }
}

TEST(PreferencesTest, SecretsAreHiddenInLogs) {
    // Values under backend_api_key, agent_api_key and the nested token become "***", while
    // agent_url and roles pass through unchanged. The expected text lists the keys in sorted
    // order.
    const Json data = Json::parse(
        R"({"backend_api_key":"k1","agent_api_key":"k2","agent_url":"u","roles":["ops"],"nested":{"token":"t"}})");
    EXPECT_EQ(
        to_compact(redact_preferences(data)),
        R"({"agent_api_key":"***","agent_url":"u","backend_api_key":"***","nested":{"token":"***"},"roles":["ops"]})");
}

TEST(PreferencesTest, ProjectsAndTheirPath) {
    const auto projects = read_projects(Json::parse(
        R"({"projects":[{"id":"a","name":"Alpha"},{"id":"b"},{"id":1,"name":"x"},{"id":"c","name":"Gamma"}]})"));
    ASSERT_TRUE(projects.has_value());
    // A project needs both a string id and a string name, so {"id":"b"} and the entry with a
    // numeric id are skipped.
    EXPECT_EQ(*projects, (std::vector<ProjectInfo>{{"a", "Alpha"}, {"c", "Gamma"}}));
    EXPECT_EQ(read_projects(Json::parse(R"({"projects":null})")), std::nullopt);
    EXPECT_EQ(read_projects(std::nullopt), std::nullopt);
    EXPECT_EQ(project_name_for(*projects, "c"), "Gamma");
    // An id that is not in the list names itself.
    EXPECT_EQ(project_name_for(*projects, "zzz"), "zzz");

    struct Case {
        const char* json;
        std::optional<std::string> path;
    };
    // The path comes from the first repository only. A non-empty project_root is appended after a
    // slash, while a non-string main_checkout or an empty or missing list gives nullopt.
    const Case cases[] = {
        {R"({"repositories":[{"main_checkout":"/r","project_root":"app"}]})", "/r/app"},
        {R"({"repositories":[{"main_checkout":"/r","project_root":""}]})", "/r"},
        {R"({"repositories":[{"main_checkout":"/r"},{"main_checkout":"/s"}]})", "/r"},
        {R"({"repositories":[{"main_checkout":5}]})", std::nullopt},
        {R"({"repositories":[]})", std::nullopt},
        {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(project_path_from(Json::parse(c.json)), c.path);
    }
}

}  // namespace
}  // namespace telmor::chat
