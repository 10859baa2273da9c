// The file explorer against the dev agent's demo workspace: the tree, expanding, rename and
// delete with the tree following, and the renames that are refused.
#include "components/sidebar/file_explorer.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "../shell_fixture.hpp"
#include "support/agent_test.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using testing::ShellSetup;

// FileExplorer is wrapped in a plain function because HostProps::child is a bare function pointer
// taking no arguments.
ui::Element ExplorerUnderTest() {
    return ui::component(FileExplorer);
}

// Each test gets its own dev agent, set up through AgentTest, and a fresh mount of the explorer
// inside the shared contexts.
class FileExplorerTest : public test::AgentTest {
  protected:
    FileExplorerTest() : AgentTest({"--port", "0"}) {}
    void SetUpWithAgent() override {
        // The workspace comes from the agent, so tests can check the disk with std::filesystem and
        // compare the absolute paths sent in requests.
        workspace = agent->info()["workspace"].get<std::string>();
        setup = std::make_shared<ShellSetup>();
        setup->client = api::AgentClient::local();
        // Mounting renders ContextHost, which fills setup's optional contexts. Tests reach
        // setup->app or setup->panel only after this call.
        ui.mount(testing::host(ExplorerUnderTest, setup));
    }

    void TearDown() override { ui.unmount_and_drain(); }

    // Setting project_path starts the explorer's load. README.md, a top-level file of the demo
    // workspace, shows that the tree for that root has arrived.
    void show_project() {
        setup->app->project_path.set(workspace);
        ASSERT_TRUE(wait_for(by_text("README.md")));
    }

    // This polls the UI for up to 20 seconds and returns false on timeout, so callers wrap it in
    // ASSERT_TRUE to stop rather than go on against a stale screen.
    bool wait_for(const Query& query) {
        return ui.run_until([&] { return ui.exists(query); }, std::chrono::seconds(20));
    }
    bool wait_gone(const Query& query) {
        return ui.run_until([&] { return !ui.exists(query); }, std::chrono::seconds(20));
    }

    // The canned body answers the next fs.tree request in place of the real tree. Without
    // "persist" it is used once, which is why the retries in the tests below reach the real files.
    void refuse_next_load(const Json& answer) {
        agent->control("POST", "/control/replies",
                       Json{{"action", "fs.tree"}, {"reply", Json{{"body", answer}}}});
    }

    // A row matches when its first fe-name element has exactly this text. If no row matches, the
    // failure is recorded and the first row is returned so the test can go on and report more.
    NodeView row_named(const std::string& name) {
        for (const auto& row : ui.find_all(by_class("fe-node")))
            if (auto found = row.find_all(by_class("fe-name"));
                !found.empty() && found[0].text() == name)
                return row;
        ADD_FAILURE() << "no row " << name;
        return ui.find(by_class("fe-node"));
    }

    // The event's client_x and client_y place the menu, as checked in the rename test. The menu
    // must appear at once, so there is no wait here.
    void open_menu(const std::string& name) {
        ui.dispatch(row_named(name), "contextmenu", Json{{"client_x", 120}, {"client_y", 87.5}});
        ASSERT_TRUE(ui.exists(by_class("fe-context-menu")));
    }

    // Drives a whole rename through the menu. The field opens holding the current name, and Enter
    // closes it whether the name is accepted or refused.
    void rename(const std::string& name, const std::string& typed) {
        open_menu(name);
        ui.click(by_text("Rename"));
        auto field = ui.find(by_class("fe-rename-input"));
        EXPECT_EQ(field.value(), name);
        ui.set_value(field, typed);
        ui.press_key(ui.find(by_class("fe-rename-input")), KeyPress{"Enter"});
        EXPECT_FALSE(ui.exists(by_class("fe-rename-input")));
    }

    std::string workspace;
    TestUi ui;
    std::shared_ptr<ShellSetup> setup;
};

// A load that fails says nothing about the files: the explorer shows why instead of calling the
// folder empty or loading for ever, and tries again: at once on a click, else by itself.
TEST_F(FileExplorerTest, AFailedLoadShowsWhyAndIsTriedAgainOnAClick) {
    // A refusal without a reason of its own.
    refuse_next_load(Json{{"success", false}});
    // This first load gets the canned refusal. Its body has no error text, so the default message
    // is expected.
    setup->app->project_path.set(workspace);
    ASSERT_TRUE(wait_for(by_text("Could not load the files"))) << ui.html();
    EXPECT_FALSE(ui.exists(by_class("fe-loading")));
    EXPECT_FALSE(ui.exists(by_text("No files found")));
    // The retry click asks again at once. The canned refusal was used up, so the real tree
    // arrives.
    ui.click(by_class("fe-retry"));
    ASSERT_TRUE(wait_for(by_text("README.md")));
    EXPECT_FALSE(ui.exists(by_class("fe-load-error")));
}

// With no click, the explorer retries by itself and the error line clears once the real tree
// arrives.
TEST_F(FileExplorerTest, AFailedLoadIsTriedAgainByItself) {
    refuse_next_load(Json{{"success", false}, {"error", "agent unavailable"}});
    setup->app->project_path.set(workspace);
    ASSERT_TRUE(wait_for(by_text("agent unavailable"))) << ui.html();
    EXPECT_FALSE(ui.exists(by_class("fe-loading")));
    ASSERT_TRUE(wait_for(by_text("README.md")));
    EXPECT_FALSE(ui.exists(by_class("fe-load-error")));
}

// Once rows are shown, a failed reload keeps them and says why above them.
TEST_F(FileExplorerTest, AFailedReloadKeepsTheRows) {
    show_project();
    refuse_next_load(Json{{"success", false}, {"error", "agent unavailable"}});
    // The explorer loads again whenever its client signal re-runs it (the same client: a write
    // of an equal value would change nothing, so it is told directly).
    setup->app->client.notify();
    ASSERT_TRUE(wait_for(by_text("agent unavailable")));
    EXPECT_TRUE(ui.exists(by_text("README.md")));
    // The error line goes when the explorer's own retry succeeds, and the rows stay shown
    // throughout.
    ASSERT_TRUE(wait_gone(by_class("fe-load-error")));
    EXPECT_TRUE(ui.exists(by_text("README.md")));
}

// Root rows are indented 8px and their children 24px, a step of 16px per level. The chevron turns
// from ▸ to ▾ on expanding. The fs.tree count stays the same because the five-level tree already
// loaded holds the children.
TEST_F(FileExplorerTest, ShowsTheTreeAndExpandsFoldersFromIt) {
    EXPECT_TRUE(ui.exists(by_text("Select a project to browse files")));
    show_project();
    auto src = row_named("src");
    EXPECT_EQ(src.find(by_class("fe-chevron")).text(), "▸");
    EXPECT_EQ(src.attr("style"), "padding-left: 8px;");
    EXPECT_FALSE(ui.exists(by_text("feature.js")));
    const auto trees_before = testing::recorded_params(*agent, "fs.tree").size();
    ui.click(src);
    ASSERT_TRUE(ui.exists(by_text("feature.js")));
    EXPECT_EQ(row_named("feature.js").attr("style"), "padding-left: 24px;");
    EXPECT_EQ(row_named("src").find(by_class("fe-chevron")).text(), "▾");
    EXPECT_EQ(testing::recorded_params(*agent, "fs.tree").size(), trees_before) << "no request";
    ui.click(row_named("src"));
    EXPECT_FALSE(ui.exists(by_text("feature.js")));
}

// The width is set wider than needed first, to show it is kept. Tabs are keyed "file:" plus the
// path, and README.md opens as markdown while feature.js opens as code. The second click on
// feature.js adds no tab; it only makes that tab active. Clicking the folder opens no tab.
TEST_F(FileExplorerTest, AFileRowOpensItsTabAndAFolderRowOpensNone) {
    show_project();
    auto& panel = *setup->panel;
    panel.width.set(700.0);
    ui.click(row_named("src"));
    EXPECT_TRUE(panel.tabs.peek().empty());
    ui.click(row_named("feature.js"));
    ui.click(row_named("README.md"));
    ui.click(row_named("feature.js"));
    const std::vector<ContextTab> tabs{
        {"file:src/feature.js", "feature.js", CodeFile{"src/feature.js"}},
        {"file:README.md", "README.md", MarkdownFile{"README.md"}}};
    EXPECT_EQ(panel.tabs.peek(), tabs);
    EXPECT_EQ(panel.active_tab.peek(), "file:src/feature.js");
    EXPECT_TRUE(panel.open.peek());
    // In the git panel test, a 300px panel is widened to 540px; 700px stays as it is.
    EXPECT_EQ(panel.width.peek(), 700.0) << "a wider panel keeps its width";
}

// The typed name is trimmed, and both paths sent are absolute under the workspace.
TEST_F(FileExplorerTest, RenameSendsFullPathsAndTheTreeFollows) {
    show_project();
    open_menu("README.md");
    EXPECT_EQ(ui.find(by_class("fe-context-menu")).attr("style"), "left: 120px; top: 87.5px;");
    ui.click(by_class("fe-context-menu"));  // inside the menu, outside its buttons
    EXPECT_TRUE(ui.exists(by_class("fe-context-menu")));
    ui.click(by_text("Rename"));
    ui.set_value(ui.find(by_class("fe-rename-input")), "  READ.md ");
    ui.press_key(ui.find(by_class("fe-rename-input")), KeyPress{"Enter"});
    ASSERT_TRUE(wait_for(by_text("READ.md")));
    EXPECT_FALSE(ui.exists(by_text("README.md")));
    EXPECT_TRUE(std::filesystem::exists(workspace + "/READ.md"));
    const Json renamed{{"from", workspace + "/README.md"}, {"to", workspace + "/READ.md"}};
    EXPECT_EQ(testing::recorded_params(*agent, "fs.rename"), std::vector<Json>{renamed});
}

// Each refused name (blank, dot names, a slash, an embedded NUL, or the same name) must send
// nothing. std::string("a\0b", 3) keeps the NUL that a plain literal would cut off.
TEST_F(FileExplorerTest, RefusedNamesSendNothing) {
    show_project();
    const std::vector<std::string> refused = {
        "", "   ", ".", "..", "a/b", "/", std::string("a\0b", 3), "notes.txt"};
    for (const auto& typed : refused)
        rename("notes.txt", typed);
    // Settling lets any request that would have gone out be recorded before the check.
    ui.settle();
    EXPECT_TRUE(testing::recorded_params(*agent, "fs.rename").empty());
    EXPECT_TRUE(std::filesystem::exists(workspace + "/notes.txt"));
}

// Escape and losing focus are both tried, and each must close the field without renaming the file
// on disk.
TEST_F(FileExplorerTest, EscapeAndLeavingTheFieldCancelTheRename) {
    show_project();
    for (const char* how : {"Escape", "focusout"}) {
        open_menu("notes.txt");
        ui.click(by_text("Rename"));
        auto field = ui.find(by_class("fe-rename-input"));
        ui.set_value(field, "kept.txt");
        if (std::string(how) == "Escape")
            ui.press_key(field, KeyPress{"Escape"});
        else
            ui.dispatch(field, "focusout");
        EXPECT_FALSE(ui.exists(by_class("fe-rename-input"))) << how;
        EXPECT_TRUE(ui.exists(by_text("notes.txt"))) << how;
    }
    ui.settle();
    EXPECT_TRUE(testing::recorded_params(*agent, "fs.rename").empty());
    EXPECT_TRUE(std::filesystem::exists(workspace + "/notes.txt"));
    EXPECT_FALSE(std::filesystem::exists(workspace + "/kept.txt"));
}

// The new root's tree is held, so the rows on screen still belong to the old root. The rename and
// delete started on them must be refused as coming from a root that changed. After release, the
// new tree shows and both files are still on disk.
TEST_F(FileExplorerTest, NothingIsSentWhenTheRootChangedSinceTheTreeWasShown) {
    show_project();
    open_menu("notes.txt");
    ui.click(by_text("Rename"));
    // The tree of the new root is held back: the old rows (of the old root) stay on screen.
    agent->control("POST", "/control/replies",
                   Json{{"action", "fs.tree"}, {"reply", Json{{"hold", "tree"}}}});
    setup->app->project_path.set(workspace + "/src");
    ui.settle();
    ui.set_value(ui.find(by_class("fe-rename-input")), "other.txt");
    ui.press_key(ui.find(by_class("fe-rename-input")), KeyPress{"Enter"});
    open_menu("README.md");
    ui.click(by_text("Delete"));
    ui.settle();
    EXPECT_TRUE(testing::recorded_params(*agent, "fs.rename").empty());
    EXPECT_TRUE(testing::recorded_params(*agent, "fs.delete").empty());
    agent->control("POST", "/control/release", Json{{"hold", "tree"}});
    ASSERT_TRUE(wait_for(by_text("feature.js")));
    EXPECT_TRUE(std::filesystem::exists(workspace + "/notes.txt"));
    EXPECT_TRUE(std::filesystem::exists(workspace + "/README.md"));
}

// The delete's answer is held while the project switches to src. Releasing it must trigger exactly
// one more fs.tree, for the root shown now and not the one the delete was made under.
TEST_F(FileExplorerTest, AnAnswerAfterARootSwitchReloadsTheRootNowShown) {
    show_project();
    agent->control("POST", "/control/replies",
                   Json{{"action", "fs.delete"}, {"reply", Json{{"hold", "delete"}}}});
    open_menu("notes.txt");
    ui.click(by_text("Delete"));
    ASSERT_TRUE(
        ui.run_until([&] { return !agent->control("GET", "/control/held")["held"].empty(); }));
    // The project changes while the delete is unanswered.
    setup->app->project_path.set(workspace + "/src");
    ASSERT_TRUE(wait_for(by_text("feature.js")));
    EXPECT_FALSE(ui.exists(by_text("README.md")));
    const auto trees_before = testing::recorded_params(*agent, "fs.tree").size();
    agent->control("POST", "/control/release", Json{{"hold", "delete"}});
    ASSERT_TRUE(ui.run_until(
        [&] { return testing::recorded_params(*agent, "fs.tree").size() > trees_before; }));
    const auto trees = testing::recorded_params(*agent, "fs.tree");
    EXPECT_EQ(trees.size(), trees_before + 1);
    EXPECT_EQ(trees.back()["path"], workspace + "/src");
}

// The menu closes as soon as Delete is clicked. A folder's menu offers "Delete Folder", which
// sends fs.rmdir rather than fs.delete.
TEST_F(FileExplorerTest, DeleteRemovesTheEntryAndTheTreeFollows) {
    show_project();
    open_menu("notes.txt");
    ui.click(by_text("Delete"));
    EXPECT_FALSE(ui.exists(by_class("fe-context-menu")));
    ASSERT_TRUE(
        ui.run_until([&] { return !ui.exists(by_text("notes.txt")); }, std::chrono::seconds(20)));
    EXPECT_FALSE(std::filesystem::exists(workspace + "/notes.txt"));
    EXPECT_EQ(testing::recorded_params(*agent, "fs.delete"),
              (std::vector<Json>{Json{{"path", workspace + "/notes.txt"}}}));

    open_menu("src");
    EXPECT_TRUE(ui.exists(by_text("Delete Folder")));
    ui.click(by_text("Delete Folder"));
    ASSERT_TRUE(ui.run_until([&] { return !ui.exists(by_text("src")); }, std::chrono::seconds(20)));
    EXPECT_EQ(testing::recorded_params(*agent, "fs.rmdir"),
              (std::vector<Json>{Json{{"path", workspace + "/src"}}}));
}

}  // namespace
}  // namespace telmor::components
