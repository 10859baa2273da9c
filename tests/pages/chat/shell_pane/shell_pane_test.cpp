// The shell pane on the test host, over a pane shell whose input is a pipe the test reads: the
// screen shown, keys written, keys left alone, and the pane shortcuts left to the page.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/shell_pane/shell_pane.hpp"

namespace telmor::pages {
namespace {

using testing::ChatFixture;
using ui::testing::by_class;
using ui::testing::KeyPress;

struct ShellPaneTest : ::testing::Test, ChatFixture {
    int read_end = -1;
    ShellPaneTest() {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_NONBLOCK | O_CLOEXEC), 0);
        read_end = fds[0];
        // Pane 5's shell is there already, so the pane starts none of its own.
        terminal::PaneShellState running;
        running.screen->set("<span class=\"prompt\">$ </span>");
        running.writer.set(std::make_shared<platform::PtyInput>(UniqueFd(fds[1])));
        shells[5] = running;
        shells[6] = terminal::PaneShellState{};  // a shell whose input is not open yet
    }
    ~ShellPaneTest() override { ::close(read_end); }
    terminal::PaneShells shells;

    void mount_pane(pane_grid::PaneId pane) {
        mount([pane] { return ui::component(ShellPane, ShellPaneProps{pane}); });
        panes().pane_shells.set(shells);
        ui.settle();
    }
    // What reached the shell's input so far (waits a little for the writer's queue).
    std::string written(std::size_t expected) {
        std::string out;
        ui.run_until(
            [&] {
                char buffer[64];
                ssize_t n;
                while ((n = ::read(read_end, buffer, sizeof buffer)) > 0)
                    out.append(buffer, static_cast<std::size_t>(n));
                return out.size() >= expected;
            },
            std::chrono::seconds(2));
        return out;
    }
    ui::EventOutcome press(KeyPress key) {
        return ui.press_key(ui.find(by_class("pane-shell")), key);
    }
};

TEST_F(ShellPaneTest, ShowsTheScreenAndFollowsItsChanges) {
    mount_pane(5);
    EXPECT_EQ(ui.find(by_class("pane-shell-pre")).inner_html(), "<span class=\"prompt\">$ </span>");
    shells[5].screen->set("$ ls");
    panes().shell_tick.set(panes().shell_tick.peek() + 1);
    ui.settle();
    EXPECT_EQ(ui.find(by_class("pane-shell-pre")).inner_html(), "$ ls");
}

TEST_F(ShellPaneTest, KeysGoToTheShellExceptThePaneShortcutsAndKeysWithoutBytes) {
    mount_pane(5);
    EXPECT_TRUE(press({.key = "l"}).prevent_default);
    EXPECT_TRUE(press({.key = "Enter"}).prevent_default);
    EXPECT_EQ(written(2), "l\r");
    // Ctrl+D would end the shell's input; in a pane it splits the pane, so the page gets it.
    EXPECT_FALSE(press({.key = "d", .ctrl = true}).prevent_default);
    EXPECT_FALSE(press({.key = "Tab", .ctrl = true}).prevent_default);
    // A key that means nothing to a shell keeps its default action.
    EXPECT_FALSE(press({.key = "Shift", .shift = true}).prevent_default);
    // Ctrl+C still reaches the shell.
    EXPECT_TRUE(press({.key = "c", .ctrl = true}).prevent_default);
    EXPECT_EQ(written(1), "\x03");
}

TEST_F(ShellPaneTest, AKeyBeforeTheShellsInputIsOpenIsDropped) {
    mount_pane(6);
    EXPECT_TRUE(press({.key = "x"}).prevent_default);
    EXPECT_EQ(written(0), "");
}

}  // namespace
}  // namespace telmor::pages
