#include "pages/terminal/terminal_page.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "pty_fixture.hpp"
#include "ui/hooks.hpp"
#include "ui/testing/test_ui.hpp"

using namespace telmor;
using namespace telmor::terminal;
using namespace telmor::ui::testing;
using namespace pty_testing;

namespace {

// Stands in for the main layout: provides the terminal and shows its page.
ui::Element LayoutWithTerminal() {
    provide_terminal();
    return ui::component(TerminalPage);
}

// Runs the test in a directory of its own, as the process's current directory.
struct ScopedCurrentDirectory {
    // Members are initialized before the constructor body runs, so this captures the old directory
    // before it changes and the destructor can restore it.
    fs::path previous = fs::current_path();
    explicit ScopedCurrentDirectory(const fs::path& dir) { fs::current_path(dir); }
    ~ScopedCurrentDirectory() { fs::current_path(previous); }
};

class TerminalPageTest : public testing::Test {
  protected:
    ShellEnv env;
    TempDir work;
    // Declared after work, so the directory exists before it is entered and is left again before
    // work is destroyed.
    ScopedCurrentDirectory cwd{work.path};
    TestUi ui;

    std::string screen() { return ui.find(by_class("term-pre")).inner_html(); }
    std::string exit_label() { return ui.find(by_class("term-exit-label")).text(); }
    bool shows(const std::string& text) {
        // The element check comes first, so the answer is false before the page has shown a
        // screen.
        return ui.exists(by_class("term-pre")) && screen().find(text) != std::string::npos;
    }
    void type(const std::string& text) {
        auto pane = ui.find(by_class("term-pane"));
        for (char c : text) {
            // Each character is a separate key press, and the pane must claim every one with
            // prevent_default.
            auto outcome = ui.press_key(pane, KeyPress{.key = std::string(1, c)});
            EXPECT_TRUE(outcome.prevent_default) << c;
        }
        EXPECT_TRUE(ui.press_key(pane, KeyPress{.key = "Enter"}).prevent_default);
    }
    void mount_and_wait_for_prompt() {
        ui.mount(ui::component(LayoutWithTerminal));
        ASSERT_TRUE(ui.run_until([&] { return shows("$ "); })) << ui.html();
    }
};

TEST_F(TerminalPageTest, ShowsTheShellAndSendsItKeys) {
    mount_and_wait_for_prompt();
    auto view = ui.find(by_class("view"));
    EXPECT_TRUE(view.has_class("active"));
    auto pane = ui.find(by_class("term-pane"));
    EXPECT_EQ(pane.attr("tabindex"), "0");
    EXPECT_EQ(ui.find(by_class("term-pane-header")).find(by_text("terminal")).tag(), "span");
    EXPECT_EQ(exit_label(), "");

    type("echo \"<i>\" hel''lo; pwd");
    ASSERT_TRUE(ui.run_until([&] { return shows("&lt;i&gt; hello"); })) << screen();
    // Shows that the shell started in the test's own current directory.
    EXPECT_TRUE(shows("\n" + work.path.string() + " ")) << screen();

    // A key with no terminal meaning keeps its default handling.
    EXPECT_FALSE(ui.press_key(pane, KeyPress{.key = "F1"}).prevent_default);
    EXPECT_TRUE(ui.press_key(pane, KeyPress{.key = "c", .ctrl = true}).prevent_default);
}

TEST_F(TerminalPageTest, ExitedShellKeepsItsLastScreen) {
    mount_and_wait_for_prompt();
    type("echo by''e; exit");
    ASSERT_TRUE(ui.run_until([&] { return exit_label() == "exited"; }));
    EXPECT_TRUE(shows("bye"));

    const auto last = screen();
    type("echo more");
    // After the exit, typed keys reach no shell, so settling must leave the kept screen unchanged.
    ui.settle();
    EXPECT_EQ(screen(), last);
}

TEST_F(TerminalPageTest, ShellThatCannotStartShowsTheError) {
    ScopedEnv shell("SHELL", "/no/such/<shell>");
    ui.mount(ui::component(LayoutWithTerminal));
    ASSERT_TRUE(ui.run_until([&] { return exit_label() == "exited"; }));
    // The exact string pins both the HTML escaping of the path and the coloured error span around
    // it.
    EXPECT_EQ(screen(),
              "<span style=\"color:#ff5555\">[error] Unable to spawn /no/such/&lt;shell&gt; "
              "because it doesn't exist on the filesystem and was not found in PATH</span>");
}

TEST_F(TerminalPageTest, UnmountingTheLayoutEndsItsShell) {
    mount_and_wait_for_prompt();
    type("echo pid''=$$");
    ASSERT_TRUE(ui.run_until([&] { return shows("pid="); }));
    auto html = screen();
    // The quotes keep "pid=" out of the echoed command, so the match is the output. stoi reads the
    // digits that follow and stops at the first non-digit.
    int pid = std::stoi(html.substr(html.rfind("pid=") + 4));
    ASSERT_FALSE(process_gone(pid));

    ui.unmount();
    EXPECT_TRUE(ui.run_until([&] { return process_gone(pid); })) << "shell " << pid << " lingers";
}

}  // namespace
