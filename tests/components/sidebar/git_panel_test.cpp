// The git panel against the dev agent's real demo repository: stage, unstage, commit, pull,
// fetch, push, a rejected push, and the loads that a newer one supersedes.
#include "components/sidebar/git_panel.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "../shell_fixture.hpp"
#include "support/agent_test.hpp"
#include "support/temp_dir.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using testing::ShellSetup;

// GitChanges is wrapped because HostProps::child is a bare function pointer taking no arguments.
ui::Element PanelUnderTest() {
    return ui::component(GitChanges);
}

// Runs git through the shell with its output discarded and returns std::system's status, where 0
// means success.
int git(const std::string& args) {
    return std::system(("git " + args + " >/dev/null 2>&1").c_str());
}

class GitPanelTest : public test::AgentTest {
  protected:
    GitPanelTest() : AgentTest({"--port", "0"}) {}
    // Like the explorer fixture, but the developer role is also given to the app context.
    void SetUpWithAgent() override {
        workspace = agent->info()["workspace"].get<std::string>();
        setup = std::make_shared<ShellSetup>();
        setup->client = api::AgentClient::local();
        setup->roles = {"developer"};
        ui.mount(testing::host(PanelUnderTest, setup));
    }

    void TearDown() override { ui.unmount_and_drain(); }

    void show_project() {
        setup->app->project_path.set(workspace);
        // A gc-file row appears only once the first git.status answer for the workspace has been
        // shown.
        ASSERT_TRUE(wait_for(by_class("gc-file")));
    }

    bool wait_for(const Query& query, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return ui.run_until([&] { return ui.exists(query); }, limit);
    }
    bool wait_gone(const Query& query, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        return ui.run_until([&] { return !ui.exists(query); }, limit);
    }
    // Waits until the pull button is enabled again, taken as the sign that the last action has
    // finished before the next click or teardown.
    bool idle() {
        return ui.run_until([&] { return !ui.find(by_class("gc-btn-pull")).attr("disabled"); },
                            std::chrono::seconds(30));
    }

    // Takes the first child's text of each section header, e.g. "Staged (1)" or "Changes (3)".
    std::vector<std::string> headers() {
        std::vector<std::string> out;
        for (const auto& header : ui.find_all(by_class("gc-section-header")))
            out.push_back(header.children()[0].text());
        return out;
    }

    // Stage all is done once a single section remains. The commit then needs both the status
    // message and the reload showing a clean tree.
    void commit_all(const std::string& message) {
        ui.click(by_attr("title", "Stage all"));
        ASSERT_TRUE(ui.run_until([&] { return headers().size() == 1; }));
        ui.set_value(ui.find(by_class("gc-commit-input")), message);
        ui.click(by_class("gc-btn-commit"));
        ASSERT_TRUE(wait_for(by_text("Committed")));
        ASSERT_TRUE(wait_for(by_text("Working tree clean")));
    }

    std::string workspace;
    TestUi ui;
    std::shared_ptr<ShellSetup> setup;
};

// With no project set, no git.status is sent and no bottom bar (commit and remote buttons) is
// drawn.
TEST_F(GitPanelTest, WithoutAProjectNothingIsAsked) {
    EXPECT_TRUE(ui.exists(by_text("Select a project to see changes")));
    EXPECT_FALSE(ui.exists(by_class("gc-bottom")));
    EXPECT_TRUE(testing::recorded_params(*agent, "git.status").empty());
}

// A refused load says nothing about the tree: the panel shows why instead of calling the tree
// clean or loading for ever, tries again on every poll while the refusal stands, and at once on
// a click.
TEST_F(GitPanelTest, ARefusedLoadShowsWhyAndIsTriedAgain) {
    // "persist" keeps this refusal as the answer to every git.status until the canned replies are
    // deleted, so each poll meets it.
    agent->control(
        "POST", "/control/replies",
        Json{{"action", "git.status"},
             {"reply",
              Json{{"persist", true},
                   {"body", Json{{"success", false}, {"error", "not a git repository"}}}}}});
    setup->app->project_path.set(workspace);
    ASSERT_TRUE(wait_for(by_text("not a git repository"))) << ui.html();
    EXPECT_FALSE(ui.exists(by_class("gc-loading")));
    EXPECT_FALSE(ui.exists(by_text("Working tree clean")));
    // The refusal stands: the polls keep asking and keep showing it.
    const auto asked = testing::recorded_params(*agent, "git.status").size();
    ASSERT_TRUE(
        ui.run_until([&] { return testing::recorded_params(*agent, "git.status").size() > asked; },
                     std::chrono::seconds(20)));
    EXPECT_TRUE(ui.exists(by_text("not a git repository")));
    // It ends; a click asks again and shows the changes.
    agent->control("DELETE", "/control/replies", Json::object());
    ui.click(by_class("gc-retry"));
    ASSERT_TRUE(wait_for(by_class("gc-file")));
    EXPECT_FALSE(ui.exists(by_class("gc-load-error")));
}

// The demo repository starts with one staged and three changed files on main. Committing is
// disabled until a message is typed, and with nothing staged its title becomes "Stage files
// first".
TEST_F(GitPanelTest, ShowsTheChangesAndStagesAndUnstages) {
    show_project();
    EXPECT_EQ(ui.find(by_class("gc-branch")).text(), "⎇main");
    EXPECT_EQ(headers(), (std::vector<std::string>{"Staged (1)", "Changes (3)"}));
    EXPECT_EQ(ui.find(by_class("gc-btn-commit")).attr("title"), "Commit staged changes");
    EXPECT_TRUE(ui.find(by_class("gc-btn-commit")).attr("disabled")) << "no message yet";

    // One row's "+": README.md joins the staged section.
    for (const auto& row : ui.find_all(by_class("gc-file")))
        if (row.find(by_class("gc-file-name")).text() == "README.md")
            ui.click(row.find(by_class("gc-file-action")));
    ASSERT_TRUE(ui.run_until([&] { return headers().front() == "Staged (2)"; }));

    ui.click(by_attr("title", "Unstage all"));
    ASSERT_TRUE(ui.run_until([&] { return headers().front().starts_with("Changes"); }));
    EXPECT_EQ(ui.find(by_class("gc-btn-commit")).attr("title"), "Stage files first");

    ui.click(by_attr("title", "Stage all"));
    ASSERT_TRUE(ui.run_until([&] { return headers() == std::vector<std::string>{"Staged (4)"}; }));
}

// Clicking a row's action button (staging guide.md's deletion) opens no tab. Row clicks open
// "diff:" tabs: README.md as a diff and notes.txt as code. A repeated click only makes a tab
// active again. The 300px panel is widened to 540px.
TEST_F(GitPanelTest, ARowOpensItsFileAsATabAndItsButtonOpensNone) {
    show_project();
    auto& panel = *setup->panel;
    panel.width.set(300.0);
    auto row = [&](const std::string& name) {
        for (const auto& found : ui.find_all(by_class("gc-file")))
            if (found.find(by_class("gc-file-name")).text() == name)
                return found;
        ADD_FAILURE() << "no row " << name;
        return ui.find(by_class("gc-file"));
    };
    ui.click(row("guide.md").find(by_class("gc-file-action")));  // stages the deletion
    EXPECT_TRUE(panel.tabs.peek().empty());
    EXPECT_FALSE(panel.open.peek());

    // The rows open their files whether or not an action runs (busy is not read).
    ui.click(row("README.md"));
    ui.click(row("notes.txt"));
    ui.click(row("README.md"));
    const std::vector<ContextTab> tabs{{"diff:README.md", "README.md", DiffFile{"README.md"}},
                                       {"diff:notes.txt", "notes.txt", CodeFile{"notes.txt"}}};
    EXPECT_EQ(panel.tabs.peek(), tabs);
    EXPECT_EQ(panel.active_tab.peek(), "diff:README.md");
    EXPECT_TRUE(panel.open.peek());
    EXPECT_EQ(panel.width.peek(), 540.0);
    // Waiting for idle keeps the stage request started above from still running at teardown.
    ASSERT_TRUE(idle());
}

// The message is trimmed before sending. After the commit, every request of every kind must carry
// the workspace as cwd.
TEST_F(GitPanelTest, CommitsPushesFetchesAndPullsInTheShownDirectory) {
    show_project();
    commit_all("  one commit of everything \n");
    ASSERT_TRUE(idle());
    ui.click(by_class("gc-btn-push"));
    ASSERT_TRUE(wait_for(by_text("Pushed")));
    ASSERT_TRUE(idle());
    ui.click(by_class("gc-btn-pull"));
    ASSERT_TRUE(wait_for(by_text("Pulled")));
    ASSERT_TRUE(idle());
    // The first split arrow opens the menu that offers Fetch.
    ui.click(ui.find_all(by_class("gc-split-arrow"))[0]);
    ui.click(by_text("Fetch"));
    ASSERT_TRUE(wait_for(by_text("Fetched")));
    EXPECT_TRUE(ui.exists(by_class("gc-status-ok")));

    EXPECT_EQ(testing::recorded_params(*agent, "git.commit")[0]["message"],
              "one commit of everything");
    for (const char* action :
         {"git.status", "git.add", "git.reset", "git.commit", "git.push", "git.pull", "git.fetch"})
        for (const auto& params : testing::recorded_params(*agent, action))
            EXPECT_EQ(params.value("cwd", ""), workspace) << action << params.dump();
}

// A second clone pushes an empty commit to the shared origin first, so this branch's later push is
// not a fast-forward and the agent's refusal must be shown rather than "Pushed".
TEST_F(GitPanelTest, ARejectedPushShowsTheAgentsRefusal) {
    // Someone else pushes first: the demo's remote moves ahead of the local branch.
    test::TempDir other;
    const auto origin = workspace + "/../origin.git";
    ASSERT_EQ(git("clone -q " + origin + " " + other.path() + "/c"), 0);
    // The identity is passed on the command line so the commit works without a global git config.
    const auto in_other = "-C " + other.path() + "/c -c user.name=o -c user.email=o@x ";
    ASSERT_EQ(git(in_other + "commit -q --allow-empty -m theirs"), 0);
    ASSERT_EQ(git(in_other + "push -q origin main"), 0);

    show_project();
    commit_all("ours");
    ASSERT_TRUE(idle());
    ui.click(by_class("gc-btn-push"));
    ASSERT_TRUE(wait_for(by_class("gc-status-error")));
    const auto shown = ui.find(by_class("gc-status-error")).text();
    EXPECT_NE(shown, "Pushed");
    EXPECT_NE(shown.find("rejected"), std::string::npos) << shown;
}

// The first load's answer is held and made stale. Switching worktree_path starts a newer load,
// which is shown first. Once the held answer is released and at least two git.status requests are
// recorded, the stale reply gets a two-second chance to appear and must not, and the branch stays
// main.
TEST_F(GitPanelTest, TheReplyOfASupersededLoadIsDropped) {
    // The first load's answer is held back and stale; the load for the worktree starts after it.
    agent->control(
        "POST", "/control/replies",
        Json{{"action", "git.status"},
             {"reply", Json{{"hold", "first"},
                            {"body", Json{{"success", true},
                                          {"data", Json{{"branch", "stale"},
                                                        {"staged", {"stale.txt"}}}}}}}}});
    setup->app->project_path.set(workspace);
    ASSERT_TRUE(
        ui.run_until([&] { return !agent->control("GET", "/control/held")["held"].empty(); }));
    setup->app->worktree_path.set(workspace + "/src");
    ASSERT_TRUE(wait_for(by_class("gc-file")));
    agent->control("POST", "/control/release", Json{{"hold", "first"}});
    ASSERT_TRUE(ui.run_until([&] {
        return agent->control("GET", "/control/held")["held"].empty() &&
               testing::recorded_params(*agent, "git.status").size() >= 2;
    }));
    // The stale answer is on its way: give it a bounded chance to show, which it must not take.
    EXPECT_FALSE(
        ui.run_until([&] { return ui.exists(by_text("stale.txt")); }, std::chrono::seconds(2)));
    EXPECT_EQ(ui.find(by_class("gc-branch")).text(), "⎇main");
}

}  // namespace
}  // namespace telmor::components
