// Which presses move the native window: the primary button on a drag area itself, never a press
// on something inside it, which would otherwise lose its release (and its click) to the move.
#include "ui/window_drag.hpp"

#include <gtest/gtest.h>

#include "ui/hooks.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::ui {
namespace {

using namespace testing;

Element DragArea() {
    auto page = use_page();
    return div()
        .cls("area")
        .on("mousedown", window_drag_area(page))
        .on("dblclick", window_maximize_area(page))
        .child(div().cls("card").child(input().cls("field")).child(button().cls("go").text("Go")));
}

TEST(WindowDrag, OnlyAPrimaryPressOnTheAreaItselfMovesTheWindow) {
    struct Case {
        const char* target;
        int button;
        int drags;
    };
    const Case cases[] = {
        {"area", 0, 1},   // the area itself
        {"area", 2, 0},   // secondary button: a context menu, not a move
        {"area", 1, 0},   // middle button
        {"card", 0, 0},   // inside the area: the card's own space
        {"field", 0, 0},  // a field inside the card
        {"go", 0, 0},     // a button inside the card
    };
    for (const auto& c : cases) {
        TestUi ui;
        ui.mount(component(DragArea));
        ui.dispatch(ui.find(by_class(c.target)), "mousedown", Json{{"button", c.button}});
        EXPECT_EQ(ui.host().window_drags(), c.drags) << c.target << " button " << c.button;
    }
}

TEST(WindowDrag, ADoubleClickMaximisesOnlyOnTheAreaItself) {
    TestUi ui;
    ui.mount(component(DragArea));
    ui.dispatch(ui.find(by_class("go")), "dblclick", Json{{"button", 0}});
    EXPECT_EQ(ui.host().maximize_toggles(), 0);
    ui.dispatch(ui.find(by_class("area")), "dblclick", Json{{"button", 0}});
    EXPECT_EQ(ui.host().maximize_toggles(), 1);
}

}  // namespace
}  // namespace telmor::ui
