#include "pages/terminal/terminal_page.hpp"

#include "terminal/terminal_context.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fcntl.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/eventually.hpp"
#include "terminal/pty_fixture.hpp"
#include "ui/hooks.hpp"
#include "ui/testing/test_ui.hpp"

using namespace telmor;
using namespace telmor::terminal;
using namespace telmor::pages;
using namespace telmor::ui::testing;
using namespace pty_testing;
using telmor::test::eventually;
using telmor::test::ScopedEnv;
using telmor::test::TempDir;

namespace {

// The context the page was given, for tests that reach behind the page.
std::optional<TerminalContext> shown_context;

// Records the context on every render, overwriting the previous one, so tests can reach the writer
// the page is using.
ui::Element CapturingTerminalPage() {
    shown_context = ui::use_context<TerminalContext>();
    return TerminalPage();
}

// Stands in for the main layout: provides the terminal and shows its page.
ui::Element LayoutWithTerminal() {
    // The terminal is provided here and read by a child component, so use_context in
    // CapturingTerminalPage finds it.
    provide_terminal();
    return ui::component(CapturingTerminalPage);
}

// Runs the test in a directory of its own, as the process's current directory.
struct ScopedCurrentDirectory {
    // Initialized before the constructor body changes directory, so the destructor restores the
    // directory the test started in.
    fs::path previous = fs::current_path();
    explicit ScopedCurrentDirectory(const fs::path& dir) { fs::current_path(dir); }
    ~ScopedCurrentDirectory() { fs::current_path(previous); }
};

// Classes in `html` that no selector of the shell's stylesheet names.
std::set<std::string> unstyled_classes(const std::string& html) {
    // Reads the stylesheet from the source tree; an empty read fails the expectation below.
    std::ifstream in(std::string(TELMOR_SOURCE_DIR) + "/assets/main.css");
    std::string css((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(css.empty());
    css = std::regex_replace(css, std::regex(R"(/\*[^*]*\*+([^/*][^*]*\*+)*/)"), "");
    std::set<std::string> named;
    // Any `.name` in the stylesheet counts as named, whatever selector or context it appears in.
    const std::regex selector_class(R"(\.([A-Za-z_][A-Za-z0-9_-]*))");
    for (std::sregex_iterator it(css.begin(), css.end(), selector_class), end; it != end; ++it) {
        named.insert((*it)[1]);
    }
    std::set<std::string> missing;
    // Only double-quoted class attributes are read; their values are split on whitespace, so
    // `class="term-pane active"` checked against a stylesheet naming only `.term-pane` yields
    // {"active"}.
    const std::regex class_attribute("class=\"([^\"]*)\"");
    for (std::sregex_iterator it(html.begin(), html.end(), class_attribute), end; it != end; ++it) {
        std::istringstream classes((*it)[1]);
        for (std::string c; classes >> c;) {
            if (!named.contains(c))
                missing.insert(c);
        }
    }
    return missing;
}

class TerminalPageTest : public testing::Test {
  protected:
    // Members are built in order: the environment, then the temp dir, then the directory change
    // into it, then the UI; destruction runs in reverse, so the UI goes first.
    ShellEnv env;
    TempDir work;
    ScopedCurrentDirectory cwd{work.path()};
    TestUi ui;

    // The screen is inner HTML, so shell output is escaped: `<` reads as `&lt;`.
    std::string screen() { return ui.find(by_class("term-pre")).inner_html(); }
    std::string exit_label() { return ui.find(by_class("term-exit-label")).text(); }
    bool shows(const std::string& text) {
        return ui.exists(by_class("term-pre")) && screen().find(text) != std::string::npos;
    }
    // Sends each character as its own key and then Enter; every key must be consumed by the page
    // (default prevented).
    void type(const std::string& text) {
        auto pane = ui.find(by_class("term-pane"));
        for (char c : text) {
            auto outcome = ui.press_key(pane, KeyPress{.key = std::string(1, c)});
            EXPECT_TRUE(outcome.prevent_default) << c;
        }
        EXPECT_TRUE(ui.press_key(pane, KeyPress{.key = "Enter"}).prevent_default);
    }
    void mount_and_wait_for_prompt() {
        ui.mount(ui::component(LayoutWithTerminal));
        // Waits for the shell's prompt; the page HTML is printed on failure.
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
    EXPECT_EQ(unstyled_classes(ui.html()), std::set<std::string>{});

    // The empty quotes split the words only in the typed command, so "hello" can appear only in
    // the shell's output, never in the echoed command line.
    type("echo \"<i>\" hel''lo; pwd");
    // The shell may write the echo and pwd's line in two reads: wait for both.
    ASSERT_TRUE(ui.run_until([&] {
        // The pwd line is matched as a newline, the temp dir path, then a space.
        return shows("&lt;i&gt; hello") && shows("\n" + work.path() + " ");
    })) << screen();

    // A key with no terminal meaning keeps its default handling.
    EXPECT_FALSE(ui.press_key(pane, KeyPress{.key = "F1"}).prevent_default);
    // Ctrl+C is taken by the page rather than left to the browser.
    EXPECT_TRUE(ui.press_key(pane, KeyPress{.key = "c", .ctrl = true}).prevent_default);
}

TEST_F(TerminalPageTest, ExitedShellKeepsItsLastScreen) {
    mount_and_wait_for_prompt();
    // `by''e` again keeps "bye" out of the echoed command, so finding it means echo ran before
    // exit.
    type("echo by''e; exit");
    ASSERT_TRUE(ui.run_until([&] { return exit_label() == "exited"; }));
    EXPECT_TRUE(shows("bye"));

    const auto last = screen();
    // Keys typed after the exit leave the screen exactly as it was.
    type("echo more");
    ui.settle();
    EXPECT_EQ(screen(), last);
}

TEST_F(TerminalPageTest, ShellThatCannotStartShowsTheError) {
    // A missing path with angle brackets in it checks both that the spawn error is shown in red
    // and that the path is escaped.
    ScopedEnv shell("SHELL", "/no/such/<shell>");
    ui.mount(ui::component(LayoutWithTerminal));
    ASSERT_TRUE(ui.run_until([&] { return exit_label() == "exited"; }));
    EXPECT_EQ(screen(),
              "<span style=\"color:#ff5555\">[error] Unable to spawn /no/such/&lt;shell&gt; "
              "because it doesn't exist on the filesystem and was not found in PATH</span>");
}

TEST_F(TerminalPageTest, UnmountingTheLayoutEndsItsShell) {
    mount_and_wait_for_prompt();
    // The empty quotes keep "pid=" out of the echoed command; rfind takes the output line.
    type("echo pid''=$$");
    ASSERT_TRUE(ui.run_until([&] { return shows("pid="); }));
    auto html = screen();
    // stoi stops at the first non-digit, so whatever follows the number on screen is ignored.
    int pid = std::stoi(html.substr(html.rfind("pid=") + 4));
    ASSERT_FALSE(process_gone(pid));

    // Unmounting the layout must end the shell process; the test waits until it is gone.
    ui.unmount();
    EXPECT_TRUE(ui.run_until([&] { return process_gone(pid); })) << "shell " << pid << " lingers";
}

TEST_F(TerminalPageTest, KeysTheShellCannotTakeAreDroppedWithoutWaitingOrNotice) {
    mount_and_wait_for_prompt();
    ASSERT_TRUE(shown_context);
    // A shell that is not reading: a pipe nobody reads, already full, with room for 3 bytes
    // more in the input's queue.
    int fds[2];
    // Non-blocking, so the fill loop below stops when a write fails instead of blocking on a full
    // pipe.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    UniqueFd read_end(fds[0]);
    const std::string filler(65536, 'f');
    // Writes until the pipe takes no more, leaving it full.
    while (::write(fds[1], filler.data(), filler.size()) > 0) {
    }
    // Per the comment above, 3 is the room left in the input's queue, so three keys fit and a
    // fourth does not.
    auto input = std::make_shared<platform::PtyInput>(UniqueFd(fds[1]), 3);
    // Replaces the page's writer with this input; the page sends every following key to the pipe.
    shown_context->writer.peek().set(input);
    auto pane = ui.find(by_class("term-pane"));
    const auto header = ui.find(by_class("term-pane-header")).outer_html();

    // The fourth key finds the queue full and is dropped; the page neither waits nor says so.
    for (const char* key : {"a", "b", "c", "d"})
        EXPECT_TRUE(ui.press_key(pane, KeyPress{.key = key}).prevent_default);
    // Three bytes wait in the queue: a, b and c; d was dropped.
    EXPECT_EQ(input->pending(), 3u);
    // The header markup is unchanged, so the drop produced no visible notice.
    EXPECT_EQ(ui.find(by_class("term-pane-header")).outer_html(), header);

    // The shell reads again: the queue drains, and the next key is taken.
    std::string read;
    char buffer[65536];
    // Drains the pipe on every poll so the input can flush its queued bytes; done once nothing is
    // pending.
    ASSERT_TRUE(eventually([&] {
        for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
            read.append(buffer, static_cast<size_t>(n));
        return input->pending() == 0;
    }));
    // With the queue empty, this key is accepted again.
    ui.press_key(pane, KeyPress{.key = "e"});
    ASSERT_TRUE(eventually([&] {
        for (ssize_t n; (n = ::read(read_end.get(), buffer, sizeof buffer)) > 0;)
            read.append(buffer, static_cast<size_t>(n));
        // The tail of everything read must be "abce": the queued keys kept their order and d never
        // arrived.
        return read.ends_with("abce");
    })) << read.substr(read.size() > 8 ? read.size() - 8 : 0);
    EXPECT_EQ(ui.find(by_class("term-pane-header")).outer_html(), header);
}

}  // namespace
