/*
 * Checks the chat contexts that provide_chat installs. A probe component provides them and records
 * what use_context returns into the global Seen, so the test can inspect the defaults and whether
 * state survives a re-render. A second test builds an AppContext by hand from root signals and
 * checks has_dev_role and effective_path against tables.
 */
#include "chat/state/contexts.hpp"

#include <gtest/gtest.h>

#include "chat/engine/provider.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/hooks.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::chat {
namespace {

// Filled by Layout on each render; each test resets it so that nothing from one mount carries into
// the next.
struct Seen {
    std::optional<AppContext> app;
    std::optional<PaneContext> panes;
    std::optional<ChatStore> store;
    int renders = 0;
};
Seen seen;

ui::Element Layout(const ui::Signal<int>& tick) {
    (void)tick.read();  // re-rendered by the test
    // The use_context calls below read what provide_chat has just provided in this same component.
    provide_chat();
    ++seen.renders;
    seen.app = ui::use_context<AppContext>();
    seen.panes = ui::use_context<PaneContext>();
    seen.store = ui::use_context<ChatStore>();
    return ui::div();
}

TEST(ChatContextsTest, InitialStateSurvivesReRenders) {
    // No agent can be found or started here: the boot stays in its wait while we look.
    test::TempDir home;
    test::ScopedEnv home_env("HOME", home.path());
    test::ScopedEnv path_env("PATH", std::string("/nonexistent"));
    test::ScopedEnv no_url("TELMOR_AGENT_URL", nullptr);
    seen = {};
    ui::testing::TestUi ui;
    ui::Root root;
    auto tick = root.signal(0);
    ui.mount(ui::component(Layout, tick));
    ui.settle();

    // Kept as a copy so its signals can be compared with those of the next render.
    AppContext app = *seen.app;
    EXPECT_TRUE(app.starting.peek());
    EXPECT_FALSE(seen.store->ws_connected.peek());
    EXPECT_TRUE(seen.store->sessions.peek().empty());
    EXPECT_TRUE(app.projects.peek().empty());
    EXPECT_EQ(app.node_name.peek(), "Local");
    EXPECT_EQ(app.backend_env.peek(), "local");
    EXPECT_TRUE(app.use_worktree.peek());
    // A fresh layout is one leaf pane with id 1, focused, and 2 is the next id to hand out.
    EXPECT_EQ(seen.panes->focused_pane.peek(), 1u);
    EXPECT_EQ(seen.panes->next_pane_id.peek(), 2u);
    EXPECT_EQ(seen.panes->pane_layout.peek(), pane_grid::PaneNode::leaf(1, ""));

    // Set through the copy, then re-rendered: the new render must see the value, which shows that
    // both share the signals created on the first render.
    app.active_project_name.set("kept");
    tick.set(1);
    ui.settle();
    EXPECT_EQ(seen.renders, 2);
    EXPECT_EQ(seen.app->active_project_name.peek(), "kept");
    EXPECT_TRUE(seen.app->client == app.client) << "the same signals after a re-render";
    ui.unmount();
    // Cleared after unmounting so the global holds no signals from this test.
    seen = {};
}

TEST(ChatContextsTest, DevRoleAndEffectivePath) {
    rt::TestUiLoop loop;
    ui::Root root;
    // Only the signals read by the two methods under test are set.
    AppContext app;
    app.roles = root.signal(std::vector<std::string>{});
    app.use_worktree = root.signal(true);
    app.worktree_path = root.signal(OptText{});
    app.project_path = root.signal(OptText{});

    struct RoleCase {
        std::vector<std::string> roles;
        bool dev;
    };
    const RoleCase roles[] = {
        {{}, false},
        {{"viewer", "ops"}, true},
        {{"developer"}, true},
        {{"Developer"}, false},
        {{"developers"}, false},
    };
    // Matching is exact: "Developer" and "developers" do not count.
    for (const auto& c : roles) {
        app.roles.set(c.roles);
        EXPECT_EQ(app.has_dev_role(), c.dev);
    }

    struct PathCase {
        bool use_worktree;
        OptText worktree, project, expected;
    };
    const PathCase paths[] = {
        {true, "/w", "/p", "/w"},
        {true, std::nullopt, "/p", "/p"},
        {false, "/w", "/p", "/p"},
        {true, std::nullopt, std::nullopt, std::nullopt},
    };
    // The worktree path wins only when use_worktree is on and the path is set; otherwise the
    // project path is used, which may itself be empty.
    for (const auto& c : paths) {
        app.use_worktree.set(c.use_worktree);
        app.worktree_path.set(c.worktree);
        app.project_path.set(c.project);
        EXPECT_EQ(app.effective_path(), c.expected);
    }
}

}  // namespace
}  // namespace telmor::chat
