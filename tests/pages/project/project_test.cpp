// The project overview page against the dev agent: the details, adding a repository, and
// deleting the project.
#include <gtest/gtest.h>

#include "pages/page_fixture.hpp"
#include "pages/project/project_overview_page.hpp"
#include "support/agent_test.hpp"

namespace telmor::pages {
namespace {

using namespace ui::testing;
using testing::PageSetup;

// Setup adds a second project named "other" next to the agent's "demo". It makes demo active and
// opens the project overview overlay, so PageHost renders the page.
class ProjectTest : public test::AgentTest {
  protected:
    void SetUpWithAgent() override {
        setup->client = api::AgentClient::local();
        setup->overlay = chat::OverlayView::ProjectOverview;

        Json init{{"name", "other"}, {"source", "."}};
        auto created = run(setup->client.action("telmor.project.init", init));
        ASSERT_TRUE(created.success) << created.error.value_or("");
        auto listed = run(setup->client.action("telmor.project.list", Json::object()));
        ASSERT_TRUE(listed.success && listed.data);
        for (const auto& p : listed.data->at("projects"))
            setup->projects.push_back(
                {p.at("id").get<std::string>(), p.at("name").get<std::string>()});
        // Later steps rely on exactly two projects, with demo first.
        ASSERT_EQ(setup->projects.size(), 2u);
        ASSERT_EQ(setup->projects[0].name, "demo");
        setup->active_project_id = setup->projects[0].id;
    }
    void TearDown() override { ui.unmount_and_drain(); }

    // A failed or missing answer becomes a default ActionResponse, so the caller's success check
    // fails instead of dereferencing an empty result.
    api::ActionResponse run(rt::Task<api::Result<api::ActionResponse>> task) {
        auto answer = test::run_task(ui.loop(), std::move(task));
        if (!answer || !*answer)
            return api::ActionResponse{};
        return answer->value();
    }

    // Mounts the page and waits for its first load, then opens its settings view.
    void mount_settings() {
        ui.mount(testing::host(ProjectOverviewPage, setup));
        // Waits for the first load to show the info block before clicking the settings button.
        ASSERT_TRUE(ui.run_until([&] { return ui.exists(by_class("overview-info")); }));
        ui.click(by_class("overview-settings-btn"));
        ASSERT_TRUE(ui.exists(by_class("settings-danger")));
    }
    std::string error() {
        auto line = ui.find_optional(by_class("error-banner"));
        return line ? line->text() : "";
    }

    TestUi ui;
    std::shared_ptr<PageSetup> setup = std::make_shared<PageSetup>();
};

TEST_F(ProjectTest, AddsATrimmedRepositoryAndKeepsTheFormOnARefusal) {
    mount_settings();
    EXPECT_EQ(ui.find(by_tag("h2")).text(), "demo");
    // The count is of the active project's repositories.
    EXPECT_EQ(ui.find(by_class("settings-count")).text(), "(1)");
    ui.click(by_class("settings-add-btn"));
    const auto input = ui.find(by_class("settings-add-repo-form")).find(by_tag("input"));
    // Input that is only ordinary and non-breaking spaces leaves the save button disabled.
    ui.set_value(input, " \u00A0 ");
    EXPECT_TRUE(ui.find(by_class("settings-save-btn")).attr("disabled").has_value());

    ui.set_value(input, "no-such-dir");
    ui.click(by_class("settings-save-btn"));
    ASSERT_TRUE(ui.run_until([&] { return !error().empty(); }));
    EXPECT_NE(error().find("Repository source not found: no-such-dir"), std::string::npos);
    // After the refusal the form stays open and keeps the rejected text.
    EXPECT_EQ(ui.find(by_class("settings-add-repo-form")).find(by_tag("input")).value(),
              "no-such-dir");

    ui.set_value(ui.find(by_class("settings-add-repo-form")).find(by_tag("input")), " docs\t");
    ui.click(by_class("settings-save-btn"));
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_class("settings-add-repo-form")); }));
    EXPECT_EQ(ui.find(by_class("settings-count")).text(), "(2)");
    EXPECT_EQ(ui.find_all(by_class("settings-repo-name")).back().text(), "docs");
    const auto sent = testing::recorded_params(*agent, "telmor.repo.add");
    // Two adds were sent: the refused one and the one that succeeded.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], (Json{{"project", setup->projects[0].id}, {"source", "docs"}}));
    // A successful add leaves an earlier error in place; the next load clears it.
    EXPECT_FALSE(error().empty());
}

// `deleting` is set by the handler: two clicks of one press delete once.
TEST_F(ProjectTest, DeletesOnceAndTheFirstRemainingProjectBecomesActive) {
    // Copies taken before mount, so the checks below compare against the project list as it was.
    const auto deleted = setup->projects[0];
    const auto remaining = setup->projects[1];
    mount_settings();
    ui.click(by_class("settings-delete-btn"));
    EXPECT_EQ(ui.find(by_class("settings-confirm-delete")).find(by_tag("p")).text(),
              "Delete project \"demo\" and all its data? This cannot be undone.");
    const auto confirm = ui.find(by_class("settings-delete-confirm-btn")).id();
    // Two clicks with no re-render between them must send a single delete.
    ui.host().deliver(ui::DomEvent{confirm, "click"});
    ui.host().deliver(ui::DomEvent{confirm, "click"});
    // Navigating to chat is the delete's last step, so once the route changes the other updates
    // are done.
    ASSERT_TRUE(ui.run_until([&] { return setup->route->peek() == app::Route::chat(); }));

    EXPECT_EQ(testing::recorded_params(*agent, "telmor.project.delete"),
              (std::vector<Json>{{{"project", deleted.id}}}));
    // The deleted project leaves the list, the first remaining one becomes active, and that choice
    // is stored with the agent.
    EXPECT_EQ(setup->app->projects.peek(), (std::vector<chat::ProjectInfo>{remaining}));
    EXPECT_EQ(setup->app->active_project_id.peek(), remaining.id);
    EXPECT_EQ(setup->app->active_project_name.peek(), "other");
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update"),
              (std::vector<Json>{{{"active_project_id", remaining.id}}}));
    // The change of the active project loads it.
    ASSERT_TRUE(ui.run_until(
        [&] { return ui.exists(by_tag("h2")) && ui.find(by_tag("h2")).text() == "other"; }));
    EXPECT_EQ(error(), "");
}

TEST_F(ProjectTest, DeletingTheLastProjectLeavesNoneActive) {
    // Only demo stays in the page's list, though the agent still holds both projects; the page
    // works from the app context's list.
    setup->projects.resize(1);
    mount_settings();
    ui.click(by_class("settings-delete-btn"));
    ui.click(by_class("settings-delete-confirm-btn"));
    // The navigation is the delete's last step.
    ASSERT_TRUE(ui.run_until([&] { return setup->route->peek() == app::Route::chat(); }));
    ASSERT_TRUE(ui.exists(by_class("settings-empty")));
    EXPECT_EQ(ui.find(by_class("settings-empty")).text(), "No project selected");
    EXPECT_FALSE(setup->app->active_project_id.peek());
    EXPECT_TRUE(setup->app->projects.peek().empty());
    // With no project left, a null active id is stored.
    EXPECT_EQ(testing::recorded_params(*agent, "user.preferences.update"),
              (std::vector<Json>{{{"active_project_id", nullptr}}}));
}

}  // namespace
}  // namespace telmor::pages
