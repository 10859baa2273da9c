// The project selector: its initial and name, and its click, which empties the focused pane.
#include <gtest/gtest.h>

#include "components/layout/top_bar.hpp"
#include "pane_grid/pane_node.hpp"
#include "shell_fixture.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using pane_grid::PaneNode;
using testing::ShellSetup;

// Wraps the selector as a propless component so testing::host can mount it with the shared setup.
ui::Element SelectorUnderTest() {
    return ui::component(ProjectSelector);
}

TEST(ProjectSelector, AClickEmptiesTheFocusedPaneOnlyAndClosesTheOverlay) {
    TestUi ui;
    auto setup = std::make_shared<ShellSetup>();
    ui.mount(testing::host(SelectorUnderTest, setup));
    // An empty project name shows the placeholder avatar and label.
    setup->app->active_project_name.set("");
    ui.settle();
    EXPECT_EQ(ui.find(by_class("project-selector-avatar")).text(), "?");
    EXPECT_EQ(ui.find(by_class("project-selector-name")).text(), "Select project");

    setup->app->active_project_name.set("ßeta");
    // Two panes side by side, with the second one focused and showing the active session.
    setup->panes->pane_layout.set(PaneNode::split_of(
        PaneNode::leaf(1, "s1"), PaneNode::leaf(2, "s2"), pane_grid::SplitDirection::Row));
    setup->panes->focused_pane.set(2);
    setup->store->active_session.set("s2");
    setup->app->overlay.set(chat::OverlayView::Settings);
    ui.settle();
    // The avatar upper-cases the initial, and ß upper-cases to the two letters SS.
    EXPECT_EQ(ui.find(by_class("project-selector-avatar")).text(), "SS");
    EXPECT_EQ(ui.find(by_class("project-selector-name")).text(), "ßeta ·");

    // The click clears the overlay and the active session, and it empties only the focused pane 2,
    // leaving pane 1 on s1.
    ui.click(by_class("project-selector"));
    EXPECT_EQ(setup->app->overlay.peek(), std::nullopt);
    const auto& layout = setup->panes->pane_layout.peek();
    ASSERT_NE(layout.session_for_pane(1), nullptr);
    EXPECT_EQ(*layout.session_for_pane(1), "s1");
    ASSERT_NE(layout.session_for_pane(2), nullptr);
    EXPECT_EQ(*layout.session_for_pane(2), "");
    EXPECT_EQ(setup->store->active_session.peek(), std::nullopt);
    // Focus stays on the emptied pane.
    EXPECT_EQ(setup->panes->focused_pane.peek(), 2u);
    EXPECT_EQ(setup->app->active_project_name.peek(), "ßeta");  // the project stays
    ui.unmount();
}

}  // namespace
}  // namespace telmor::components
