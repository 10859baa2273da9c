/*
 * Tests the pure helpers behind the project switch and the chat list. These are reading a project
 * path from a project's JSON, building the project-creation request and reading its answer, and
 * splitting sessions into the active project's section and the rest. Each test walks a table of
 * inputs through one helper and compares the result with the expected value.
 */
#include "components/sidebar/project_switch.hpp"

#include <gtest/gtest.h>

#include "components/sidebar/chat_list.hpp"

namespace telmor::components {
namespace {

// Only the first repository counts, so the second entry's "/d" never shows. A string project_root
// is joined under main_checkout with a slash, as "/c" and "app" give "/c/app". An empty or
// non-string root leaves the checkout alone. A missing main_checkout, an empty or non-array
// repositories, or a non-object document gives no path.
TEST(ProjectSwitch, ProjectPathFromTheFirstRepository) {
    const struct {
        const char* data;
        std::optional<std::string> path;
    } cases[] = {
        {R"({"repositories":[{"main_checkout":"/c","project_root":"app"},{"main_checkout":"/d"}]})",
         "/c/app"},
        {R"({"repositories":[{"main_checkout":"/c","project_root":""}]})", "/c"},
        {R"({"repositories":[{"main_checkout":"/c","project_root":5}]})", "/c"},
        {R"({"repositories":[{"main_checkout":"/c"}]})", "/c"},
        {R"({"repositories":[{"project_root":"app"}]})", std::nullopt},
        {R"({"repositories":[]})", std::nullopt},
        {R"({"repositories":{}})", std::nullopt},
        {R"([])", std::nullopt},
    };
    // Streaming the input JSON names the failing row in the failure message.
    for (const auto& c : cases)
        EXPECT_EQ(project_path_from(Json::parse(c.data)), c.path) << c.data;
}

TEST(ProjectSwitch, CreateRequestAndAnswer) {
    // A name of only whitespace gives no request, and that includes the ideographic space U+3000,
    // so full-width blanks count as blank.
    EXPECT_FALSE(project_init_request(" \u3000 "));
    // The name is trimmed at both ends but keeps its inner space, and the source is "." here.
    EXPECT_EQ(project_init_request("  my app "),
              (AgentRequest{"telmor.project.init", Json{{"name", "my app"}, {"source", "."}}}));
    // Wraps a success flag and optional JSON data in the Result that created_project takes, so
    // each row varies one part of the answer.
    auto answer = [](bool success, const char* data) {
        api::ActionResponse a;
        a.success = success;
        if (data)
            a.data = Json::parse(data);
        return util::Result<api::ActionResponse>(a);
    };
    EXPECT_EQ(created_project(answer(true, R"({"project_id":"p1","name":"App"})")),
              (chat::ProjectInfo{"p1", "App"}));
    // Without a name in the answer, the project id serves as the display name.
    EXPECT_EQ(created_project(answer(true, R"({"project_id":"p1"})")),
              (chat::ProjectInfo{"p1", "p1"}));
    // A numeric id, a failed action, missing data and a transport failure each give no project.
    EXPECT_FALSE(created_project(answer(true, R"({"project_id":1})")));
    EXPECT_FALSE(created_project(answer(false, R"({"project_id":"p1"})")));
    EXPECT_FALSE(created_project(answer(true, nullptr)));
    EXPECT_FALSE(created_project(util::fail("Send failed: x")));
}

// Builds a session with only the fields the listing rule reads: an id, an optional title and an
// optional project id.
api::ChatSession session(const char* id, std::optional<std::string> title,
                         std::optional<std::string> project) {
    api::ChatSession s;
    s.id = id;
    s.title = std::move(title);
    s.project_id = std::move(project);
    return s;
}

std::vector<std::string> ids(const std::vector<const api::ChatSession*>& rows) {
    std::vector<std::string> out;
    for (const auto* s : rows)
        out.push_back(s->id);
    return out;
}

// With project "p", "p-untitled" is listed only while active, and "q-titled" is in neither
// section. "o-held" is listed though untitled because the held predicate names it. Project "z"
// matches nothing, so its section is empty and the note shows. With no project, every listed
// session lands in the project section in input order and "p-untitled" is left out.
TEST(ChatList, ListingRuleAndSections) {
    const std::vector<api::ChatSession> sessions = {
        session("p-titled", "T", "p"),
        session("p-untitled", std::nullopt, "p"),
        session("o-titled", "O", std::nullopt),
        session("q-titled", "Q", "q"),
        session("o-held", std::nullopt, std::nullopt),
    };
    auto held = [](const std::string& id) { return id == "o-held"; };
    using V = std::vector<std::string>;
    const struct {
        std::optional<std::string> project;
        std::optional<std::string> active;
        V project_rows;
        V other_rows;
        bool empty_note;
    } cases[] = {
        {"p", std::nullopt, {"p-titled"}, {"o-titled", "o-held"}, false},
        {"p", "p-untitled", {"p-titled", "p-untitled"}, {"o-titled", "o-held"}, false},
        {"z", std::nullopt, {}, {"o-titled", "o-held"}, true},
        {std::nullopt, std::nullopt, {"p-titled", "o-titled", "q-titled", "o-held"}, {}, false},
    };
    for (const auto& c : cases) {
        auto rows = chat_list_rows(sessions, c.project, c.active, held);
        EXPECT_EQ(ids(rows.project), c.project_rows);
        EXPECT_EQ(ids(rows.other), c.other_rows);
        EXPECT_EQ(rows.show_empty_note, c.empty_note);
    }
    // No sessions and no project list nothing and show no empty note, so the note needs a chosen
    // project.
    auto none = chat_list_rows({}, std::nullopt, std::nullopt, held);
    EXPECT_TRUE(none.project.empty());
    EXPECT_FALSE(none.show_empty_note);
}

}  // namespace
}  // namespace telmor::components
