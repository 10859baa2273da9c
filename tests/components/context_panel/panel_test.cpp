// The context panel against the dev agent on the in-memory page: the tab strip, switching,
// closing and resizing; each kind of tab's view with what the agent answers, its refusals and
// failures; superseded loads; the service log's refresh and the client's own events as the agent
// reports them.
#include "components/context_panel/context_panel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "../shell_fixture.hpp"
#include "app/log_db/log_database.hpp"
#include "app/sqlite/statement.hpp"
#include "base/runtime/thread_check.hpp"
#include "components/context_panel/service_log_view.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "support/agent_test.hpp"
#include "support/log_capture.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;
using components::testing::ShellSetup;

// Read when the panel is mounted, through ServiceLogSettings, as the log view's refresh pause. A
// test that needs another pause sets it before mount(), and SetUpWithAgent puts back 2000 ms so no
// test's value carries into the next.
std::chrono::milliseconds refresh_pause{2000};

// The context has to be provided before the component is created so the panel's log view finds the
// current pause.
ui::Element PanelUnderTest() {
    ui::provide_context(ServiceLogSettings{refresh_pause});
    return ui::component(ContextPanel);
}

class PanelTest : public test::AgentTest {
  protected:
    void SetUpWithAgent() override { refresh_pause = std::chrono::milliseconds(2000); }

    // Unmounts and drains only after mount(), so a test that stops before mounting has nothing to
    // undo.
    void TearDown() override {
        if (mounted)
            ui.unmount_and_drain();
    }

    // A fresh ShellSetup per mount, talking to the local dev agent. setup->panel is the state the
    // panel renders from, and setup->app->project_path is its working directory.
    void mount() {
        setup = std::make_shared<ShellSetup>();
        setup->client = api::AgentClient::local();
        ui.mount(components::testing::host(PanelUnderTest, setup));
        mounted = true;
    }
    ContextPanelState& panel() { return *setup->panel; }
    // open_tab changes the state only; settling lets the panel render it before the next look.
    void open(ContextTab tab, bool raise = true) {
        open_tab(panel(), std::move(tab), raise);
        ui.settle();
    }
    // Turns the UI loop until the query matches a node or the limit passes, returning whether it
    // appeared.
    bool wait_for(const Query& query, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        return ui.run_until([&] { return ui.exists(query); }, limit);
    }
    // For what the agent sees (requests, held answers): nothing is posted to the loop when it
    // changes, so the loop turns in short slices between looks instead of waiting for work.
    bool agent_sees(const std::function<bool()>& condition,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition()) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            // Short slices keep the loop serving replies while the condition is polled.
            ui.loop().run_for(std::chrono::milliseconds(5));
        }
        return true;
    }
    // Asks the agent's control endpoint which holds have a request waiting; true when exactly one
    // waits under that name.
    bool held(const std::string& name) {
        return agent->control("GET", "/control/held")["held"].value(name, 0) == 1;
    }
    // Queues a scripted reply for the next calls of the action, in the control endpoint's format
    // (body, hold, raw, times).
    void script(const std::string& action, Json reply) {
        agent->control("POST", "/control/replies",
                       Json{{"action", action}, {"reply", std::move(reply)}});
    }
    // The envelope of a successful answer carrying data.
    static Json answer(Json data) {
        return Json{{"body", {{"success", true}, {"data", std::move(data)}}}};
    }
    std::vector<std::string> texts(const Query& q) {
        std::vector<std::string> out;
        for (const auto& n : ui.find_all(q))
            out.push_back(n.text());
        return out;
    }
    std::vector<std::string> tab_titles() { return texts(by_class("ctx-tab-title")); }
    // The tab title with exactly this text; a title node's own text holds no close glyph, unlike
    // the whole tab's.
    static Query tab(std::string title) {
        return by_class("ctx-tab-title").and_text(std::move(title));
    }
    static Query level_button(std::string label) {
        return by_class("ctx-log-filter").and_text(std::move(label));
    }

    TestUi ui;
    bool mounted = false;
    std::shared_ptr<ShellSetup> setup;
};

// Closed, the panel is zero wide and renders nothing inside.
TEST_F(PanelTest, ClosedPanelIsEmptyAndTheStripSwitchesAndCloses) {
    mount();
    auto element = ui.find(by_class("context-panel"));
    EXPECT_EQ(element.attr("class"), "context-panel");
    EXPECT_EQ(element.attr("style"), "width: 0px;");
    EXPECT_TRUE(element.children().empty());

    // Unknown kinds still open tabs, each showing an error naming its type; the last one opened is
    // active.
    for (const char* kind : {"bogus-a", "bogus-b", "bogus-c"})
        open(record_tab(kind, "1", kind));
    element = ui.find(by_class("context-panel"));
    EXPECT_EQ(element.attr("class"), "context-panel open");
    EXPECT_EQ(element.attr("style"), "width: 540px;");
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"bogus-a", "bogus-b", "bogus-c"}));
    // The active tab's text is its title followed by its close glyph.
    EXPECT_EQ(ui.find(by_class("active")).text(), "bogus-c×");
    EXPECT_EQ(ui.find(by_class("ctx-code-error")).text(), "Unknown artifact type: bogus-c");

    ui.click(tab("bogus-b"));
    EXPECT_EQ(panel().active_tab.peek(), "artifact:bogus-b:1");
    EXPECT_EQ(ui.find(by_class("ctx-artifact-type")).text(), "bogus-b");

    // The × of an inactive tab closes it without making it active first.
    auto closes = ui.find_all(by_class("ctx-tab-close"));
    // The first × belongs to bogus-a, which was not active.
    ui.click(closes[0]);
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"bogus-b", "bogus-c"}));
    EXPECT_EQ(panel().active_tab.peek(), "artifact:bogus-b:1");

    // A middle-button press closes; the active tab hands over to the last one.
    open(record_tab("bogus-d", "1", "bogus-d"));
    ui.click(tab("bogus-b"));
    // A left-button press on a title does not close the tab; only button 1 does.
    ui.dispatch(ui.find(tab("bogus-b")), "mousedown", Json{{"button", 0}});
    EXPECT_EQ(tab_titles().size(), 3u);
    ui.dispatch(ui.find(tab("bogus-b")), "mousedown", Json{{"button", 1}});
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"bogus-c", "bogus-d"}));
    EXPECT_EQ(panel().active_tab.peek(), "artifact:bogus-d:1");

    // The panel's × keeps the tabs for the next opener.
    ui.click(by_class("context-panel-close"));
    EXPECT_TRUE(ui.find(by_class("context-panel")).children().empty());
    EXPECT_EQ(panel().tabs.peek().size(), 2u);
    open(record_tab("bogus-c", "1", "bogus-c"));
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"bogus-c", "bogus-d"}));

    // Closing the last tab closes the panel and clears the active tab.
    ui.click(ui.find_all(by_class("ctx-tab-close"))[0]);
    ui.click(ui.find_all(by_class("ctx-tab-close"))[0]);
    EXPECT_FALSE(panel().open.peek());
    EXPECT_EQ(panel().active_tab.peek(), std::nullopt);
    EXPECT_EQ(ui.find(by_class("context-panel")).attr("class"), "context-panel");

    // Set while closed, this is overwritten when open_tab activates "x". Set again after opening,
    // an active id that names no tab leaves the panel showing the empty message.
    panel().active_tab.set("gone");
    open(record_tab("x", "1", "x"));
    panel().active_tab.set("gone");
    ui.settle();
    EXPECT_EQ(ui.find(by_class("context-panel-empty")).text(), "No content selected");
}

TEST_F(PanelTest, TabsNameTheirFullPathAndAnActivatedTabIsBroughtIntoView) {
    mount();
    open(explorer_file_tab("docs/README.md"));
    open(explorer_file_tab("README.md"));
    open(record_tab("bogus-a", "1", "bogus-a"));
    std::vector<std::string> hints;
    // The title attribute holds the full path or text, while the visible title is only the last
    // segment, so the two README tabs stay distinguishable.
    for (const auto& node : ui.find_all(by_class("ctx-tab")))
        hints.push_back(node.attr("title").value_or("(none)"));
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"README.md", "README.md", "bogus-a"}));
    EXPECT_EQ(hints, (std::vector<std::string>{"docs/README.md", "README.md", "bogus-a"}));

    const auto active_tab = [&] {
        for (auto& node : ui.find_all(by_class("ctx-tab")))
            if (node.has_class("active"))
                return node;
        ADD_FAILURE() << "no active tab";
        return ui.find(by_class("ctx-tab"));
    };
    // Each activation, by a click or by whoever opens the tab again, scrolls the strip to it.
    const auto scrolled_to_active = [&] {
        // True when the host's most recent element call scrolled the active tab's node into view;
        // run_until waits since the call can come after the render.
        const auto& calls = ui.host().element_calls();
        return !calls.empty() && calls.back().op == ui::ElementOp::ScrollIntoView &&
               calls.back().node == active_tab().id();
    };
    ASSERT_TRUE(ui.run_until(scrolled_to_active));
    ui.click(ui.find_all(by_class("ctx-tab"))[0]);
    EXPECT_TRUE(ui.run_until(scrolled_to_active));
    EXPECT_EQ(active_tab().attr("title"), "docs/README.md");
    open(record_tab("bogus-a", "1", "bogus-a"));
    EXPECT_TRUE(ui.run_until(scrolled_to_active));
    EXPECT_EQ(active_tab().attr("title"), "bogus-a");
}

TEST_F(PanelTest, DraggingTheHandleResizesWithinBounds) {
    mount();
    open(record_tab("x", "1", "x"));
    EXPECT_FALSE(ui.exists(by_class("ctx-drag-overlay")));
    // The press records the start width and x; the overlay then takes the moves.
    ui.dispatch(ui.find(by_class("context-panel-resize")), "mousedown",
                Json{{"button", 0}, {"client_x", 1000.0}});
    ASSERT_TRUE(ui.exists(by_class("ctx-drag-overlay")));
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mousemove",
                Json{{"buttons", 1}, {"client_x", 900.0}});
    // 540 + (1000 − 900) = 640; transitions are off while dragging.
    EXPECT_EQ(ui.find(by_class("context-panel")).attr("style"), "width: 640px; transition: none;");
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mousemove",
                Json{{"buttons", 1}, {"client_x", -5000.0}});
    EXPECT_EQ(panel().width.peek(), 800.0);
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mousemove",
                Json{{"buttons", 1}, {"client_x", 5000.0}});
    EXPECT_EQ(panel().width.peek(), 240.0);
    // Measured from the press, not from the last width: 540 + (1000 − 1087.5) = 452.5.
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mousemove",
                Json{{"buttons", 1}, {"client_x", 1087.5}});
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mouseup", Json{{"button", 0}});
    EXPECT_FALSE(ui.exists(by_class("ctx-drag-overlay")));
    EXPECT_EQ(ui.find(by_class("context-panel")).attr("style"), "width: 452.5px;");

    // Released outside the window the page sees no mouseup: the first move without the button
    // ends the drag where it was.
    ui.dispatch(ui.find(by_class("context-panel-resize")), "mousedown",
                Json{{"button", 0}, {"client_x", 1000.0}});
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mousemove",
                Json{{"buttons", 1}, {"client_x", 1100.0}});
    // Without the button held, the drag ends at the last width, 452.5 + (1000 − 1100) = 352.5, and
    // the pointer at 700 is not applied.
    ui.dispatch(ui.find(by_class("ctx-drag-overlay")), "mousemove",
                Json{{"buttons", 0}, {"client_x", 700.0}});
    EXPECT_FALSE(ui.exists(by_class("ctx-drag-overlay")));
    EXPECT_EQ(ui.find(by_class("context-panel")).attr("style"), "width: 352.5px;");
}

TEST_F(PanelTest, CodeTabShowsNumberedHighlightedLinesAndSendsTheResolvedPath) {
    mount();
    // Held, so the loading state is there to see however fast the agent answers.
    auto reply = answer({{"content", "let a = 1;\r\n// <b>note</b>\n\n"}});
    reply["hold"] = "code";
    script("fs.read", std::move(reply));
    open(explorer_file_tab("src/app.js"));
    EXPECT_EQ(ui.find(by_class("ctx-code-loading")).text(), "Loading...");
    agent->control("POST", "/control/release", Json{{"hold", "code"}});
    ASSERT_TRUE(wait_for(by_class("ctx-code-line")));
    EXPECT_EQ(ui.find(by_class("ctx-code-meta")).text(), "3 lines");
    EXPECT_EQ(texts(by_class("ctx-code-ln")), (std::vector<std::string>{"1", "2", "3"}));
    auto rows = ui.find_all(by_class("ctx-code-text"));
    EXPECT_EQ(rows[0].inner_html(),
              "<span class=\"hl-kw\">let</span> a = <span class=\"hl-num\">1</span>;");
    EXPECT_EQ(rows[1].inner_html(), "<span class=\"hl-comment\">// &lt;b&gt;note&lt;/b&gt;</span>");
    EXPECT_EQ(rows[2].inner_html(), "\u00A0");
    EXPECT_EQ(ui.find(by_class("ctx-code-path")).attr("title"), "src/app.js");
    EXPECT_EQ(components::testing::recorded_params(*agent, "fs.read"),
              std::vector<Json>{Json::parse(R"({"path":"src/app.js","start":1})")});

    // A change of the working directory loads again, from under it.
    setup->app->project_path.set("/repo");
    ui.settle();
    ASSERT_TRUE(agent_sees(
        [&] { return components::testing::recorded_params(*agent, "fs.read").size() == 2; }));
    EXPECT_EQ(components::testing::recorded_params(*agent, "fs.read")[1],
              Json::parse(R"({"path":"/repo/src/app.js","start":1})"));
}

// The page holds only the rows near the view, however long the file: spacers stand in for the
// rest, so the scroll height is that of every row, and scrolling anywhere brings the lines there
// with their own numbers and text.
TEST_F(PanelTest, LongFilesAndDiffsHoldOnlyTheRowsNearTheView) {
    mount();
    // 18 px rows and a 600 px view, so a view spans about 34 rows.
    constexpr double row = 18;  // the height the views place rows by
    constexpr double view = 600;
    // At most the view's rows and the overscan on each side, whatever the length.
    constexpr std::size_t bound = 200;
    struct Case {
        std::size_t lines;
        std::vector<double> scrolls;  // scroll positions visited in turn
    };
    // The last scroll of each long case is the bottom: 2000 × 18 − 600 = 35400, and 20000 × 18 −
    // 600 = 359400. The 20000-line case also jumps back to the middle and to one row down.
    const std::vector<Case> cases{
        {1, {0}},
        {30, {0, 200}},
        {2000, {0, 18000, 35400}},
        {20000, {0, 179991, 359400, 90000, 18}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string content;
        for (std::size_t i = 1; i <= c.lines; ++i)
            content += "line " + std::to_string(i) + "\n";
        script("fs.read", answer({{"content", content}}));
        // A distinct path per case, so waiting for its path in the header waits for the new tab's
        // view rather than the previous file's rows.
        const auto path = "f" + std::to_string(c.lines) + ".txt";
        open(explorer_file_tab(path));
        ASSERT_TRUE(wait_for(by_class("ctx-code-path").and_text(path)));
        ASSERT_TRUE(wait_for(by_class("ctx-code-line")));
        EXPECT_EQ(ui.find(by_class("ctx-code-meta")).text(), std::to_string(c.lines) + " lines");
        for (double top : c.scrolls) {
            SCOPED_TRACE(top);
            ui.dispatch(ui.find(by_class("ctx-code-content")), "scroll",
                        Json{{"scroll_top", top}, {"client_height", view}});
            ui.settle();
            const auto children = ui.find(by_class("ctx-code-content")).children();
            ASSERT_GE(children.size(), 3u);
            const auto& above = children.front();
            const auto& below = children.back();
            ASSERT_TRUE(above.has_class("ctx-code-spacer"));
            ASSERT_TRUE(below.has_class("ctx-code-spacer"));
            const std::size_t shown = children.size() - 2;
            EXPECT_LE(shown, bound);
            EXPECT_LE(shown, c.lines);
            // The first row's number follows from the spacer above it; the heights add up to
            // every line's.
            const auto first = static_cast<std::size_t>(std::stod(*above.style("height")) / row);
            EXPECT_DOUBLE_EQ(std::stod(*above.style("height")) + static_cast<double>(shown) * row +
                                 std::stod(*below.style("height")),
                             static_cast<double>(c.lines) * row);
            for (std::size_t k = 0; k < shown; ++k) {
                const auto& r = children[k + 1];
                ASSERT_TRUE(r.has_class("ctx-code-line"));
                EXPECT_EQ(r.find(by_class("ctx-code-ln")).text(), std::to_string(first + k + 1));
                EXPECT_EQ(r.find(by_class("ctx-code-text")).text(),
                          "line " + std::to_string(first + k + 1));
            }
            // Every line the view shows is in the page.
            const auto top_line = std::min(c.lines, static_cast<std::size_t>(top / row) + 1);
            const auto bottom_line =
                std::min(c.lines, static_cast<std::size_t>((top + view) / row) + 1);
            EXPECT_LE(first + 1, top_line);
            EXPECT_GE(first + shown, bottom_line);
        }
    }

    // A diff's rows likewise, with their own classes kept.
    std::string diff = "@@ -1,5000 +1,5000 @@\n";
    for (std::size_t i = 1; i <= 5000; ++i)
        diff += (i % 2 ? "+added " : "-removed ") + std::to_string(i) + "\n";
    script("git.diff", answer({{"diff", diff}}));
    open(git_file_tab("long.txt", "M"));
    ASSERT_TRUE(wait_for(by_class("ctx-diff-text")));
    EXPECT_TRUE(
        ui.find(by_class("ctx-diff-line").and_text("@@ -1,5000 +1,5000 @@")).has_class("hunk"));
    EXPECT_LE(ui.count(by_class("ctx-diff-line")), bound);
    // 5000 rows down reaches the end, and the hunk header at the top leaves the page.
    ui.dispatch(ui.find(by_class("ctx-diff-content")), "scroll",
                Json{{"scroll_top", 5000 * row}, {"client_height", view}});
    ui.settle();
    EXPECT_LE(ui.count(by_class("ctx-diff-line")), bound);
    EXPECT_FALSE(ui.exists(by_class("hunk")));
    const auto last = ui.find_all(by_class("ctx-diff-line")).back();
    EXPECT_EQ(last.text(), "-removed 5000");
    EXPECT_TRUE(last.has_class("removed"));
    EXPECT_TRUE(ui.find(by_class("ctx-diff-line").and_text("+added 4999")).has_class("added"));
}

TEST_F(PanelTest, RefusalsAndFailuresShowAnErrorNeverAnEmptyFile) {
    mount();
    // The agent refuses a path outside its workspace.
    open(explorer_file_tab("../../outside.txt"));
    ASSERT_TRUE(wait_for(by_class("ctx-code-error")));
    // rfind from 0 returning 0 means the message starts with the path and the agent's refusal.
    EXPECT_EQ(ui.find(by_class("ctx-code-error"))
                  .text()
                  .rfind("../../outside.txt: Path outside workspace", 0),
              0u)
        << ui.find(by_class("ctx-code-error")).text();
    EXPECT_FALSE(ui.exists(by_class("ctx-code-line")));

    // A refusal that carries data is still a refusal.
    script("fs.read",
           Json{{"body", {{"success", false}, {"data", {{"content", ""}}}, {"error", "denied"}}}});
    open(explorer_file_tab("a.md"));
    ASSERT_TRUE(wait_for(by_text("a.md: denied")));
    EXPECT_FALSE(ui.exists(by_class("markdown-body")));

    // An answer without the file's text is no empty file either.
    script("git.diff", answer({{"other", 1}}));
    open(git_file_tab("b.rs", "M"));
    ASSERT_TRUE(wait_for(by_text("No diff data for: b.rs")));
    EXPECT_FALSE(ui.exists(by_text("No changes")));

    // A failed exchange names the path and the failure.
    script("fs.read", Json{{"raw", "not json"}, {"times", 4}});
    open(explorer_file_tab("c.rs"));
    ASSERT_TRUE(wait_for(by_class("ctx-code-error"), std::chrono::seconds(20)));
    EXPECT_EQ(ui.find(by_class("ctx-code-error")).text().rfind("c.rs: ", 0), 0u);
    // A failed read shows no lines along with its error.
    EXPECT_EQ(ui.find(by_class("ctx-code-meta")).text(), "0 lines");
}

TEST_F(PanelTest, TheReplyOfASupersededLoadIsDropped) {
    test::LogCapture logs;
    mount();
    // Two fs.read replies in order, each held under its own name until released.
    agent->control(
        "POST", "/control/replies",
        Json{
            {"action", "fs.read"},
            {"replies",
             {{{"hold", "old"}, {"body", {{"success", true}, {"data", {{"content", "old text"}}}}}},
              {{"hold", "new"},
               {"body", {{"success", true}, {"data", {{"content", "new text"}}}}}}}}});
    open(explorer_file_tab("f.txt"));
    ASSERT_TRUE(agent_sees([&] { return held("old"); }));
    // A new working directory starts a second load of the same tab, which takes the "new" reply.
    setup->app->project_path.set("/elsewhere");
    ui.settle();
    ASSERT_TRUE(agent_sees([&] { return held("new"); }));
    // The newer load is answered first, and nothing is dropped yet.
    agent->control("POST", "/control/release", Json{{"hold", "new"}});
    ASSERT_TRUE(wait_for(by_text("new text")));
    EXPECT_FALSE(logs.contains("Dropped the reply of a superseded load"));
    agent->control("POST", "/control/release", Json{{"hold", "old"}});
    // The old reply reaches the view, which drops it.
    ASSERT_TRUE(
        ui.run_until([&] { return logs.contains("Dropped the reply of a superseded load"); }));
    ui.settle();
    EXPECT_TRUE(ui.exists(by_text("new text")));
    EXPECT_FALSE(ui.exists(by_text("old text")));
}

TEST_F(PanelTest, DiffAndMarkdownTabsShowTheRealFiles) {
    mount();
    // The request carries the empty working directory and the path as given.
    open(git_file_tab("README.md", "M"));  // modified in the dev agent's demo checkout
    ASSERT_TRUE(wait_for(by_class("ctx-diff-text")));
    EXPECT_GE(ui.count(by_class("hunk")), 1u);
    EXPECT_GE(ui.count(by_class("added")) + ui.count(by_class("removed")), 1u);
    EXPECT_EQ(ui.find(by_class("ctx-diff-path")).text(), "README.md");
    EXPECT_EQ(components::testing::recorded_params(*agent, "git.diff"),
              std::vector<Json>{Json::parse(R"({"cwd":"","path":"README.md"})")});

    open(explorer_file_tab("README.md"));
    ASSERT_TRUE(wait_for(by_class("markdown-body")));
    // The explorer's .md tab renders markdown, so the README's heading becomes an h1.
    EXPECT_NE(ui.find(by_class("markdown-body")).inner_html().find("<h1>"), std::string::npos);

    // An empty diff text is a clean file, unlike a missing diff field.
    script("git.diff", answer({{"diff", ""}}));
    open(git_file_tab("clean.rs", "M"));
    EXPECT_TRUE(wait_for(by_text("No changes")));
}

TEST_F(PanelTest, ViewsAreKeptOrMadeAfreshByTheirKey) {
    mount();
    open(git_file_tab("notes.txt", "??"));  // code view of notes.txt
    ASSERT_TRUE(wait_for(by_class("ctx-code-line")));
    open(explorer_file_tab("notes.txt"));       // the same content under another tab
    open(explorer_file_tab("src/feature.js"));  // another file
    // Two reads so far: the first notes view and feature.js. The explorer's notes tab had the same
    // content, so it kept the view and read nothing.
    ASSERT_TRUE(agent_sees(
        [&] { return components::testing::recorded_params(*agent, "fs.read").size() == 2; }));
    ASSERT_TRUE(wait_for(by_class("ctx-code-line")));
    ui.click(
        ui.find_all(tab("notes.txt"))[0]);  // first of the two notes tabs: another key, loads again
    ASSERT_TRUE(agent_sees(
        [&] { return components::testing::recorded_params(*agent, "fs.read").size() == 3; }));
    ASSERT_TRUE(wait_for(by_class("ctx-code-line")));
    ui.click(ui.find_all(tab("notes.txt"))[1]);  // the equal content: the view stays
    EXPECT_FALSE(ui.exists(by_class("ctx-code-loading")));
    EXPECT_TRUE(ui.exists(by_class("ctx-code-line")));
    // Another key loads again. A load that the click above had started would have left before
    // this one; once this one is shown, the agent has seen every load there was.
    ui.click(tab("feature.js"));
    ASSERT_TRUE(agent_sees(
        [&] { return components::testing::recorded_params(*agent, "fs.read").size() >= 4; }));
    ASSERT_TRUE(wait_for(by_class("ctx-code-line")));
    const auto reads = components::testing::recorded_params(*agent, "fs.read");
    ASSERT_EQ(reads.size(), 4u);
    EXPECT_EQ(reads[3], Json::parse(R"({"path":"src/feature.js","start":1})"));
}

TEST_F(PanelTest, RecordTabLoadsTheRecordAndShowsFailures) {
    mount();
    open(record_tab("issue", "ISS-1", "Add a --name flag"));
    EXPECT_EQ(ui.find(by_class("ctx-code-loading")).text(), "Loading...");
    ASSERT_TRUE(wait_for(by_class("artifact-detail-view")));
    EXPECT_EQ(ui.find(by_class("artifact-title")).text(), "Add a --name flag");
    EXPECT_EQ(ui.find(by_class("ctx-artifact-id")).text(), "ISS-1");
    // Issues are asked for by an "issue" parameter, while features use "id".
    EXPECT_EQ(components::testing::recorded_params(*agent, "telmor.issues.show"),
              std::vector<Json>{Json::parse(R"({"issue":"ISS-1"})")});

    // A refusal with no error text shows "Unknown error"; a success with no data shows "No data".
    script("telmor.features.show", Json{{"body", {{"success", false}}}});
    open(record_tab("feature", "F-9", "F"));
    ASSERT_TRUE(wait_for(by_text("Unknown error")));
    EXPECT_EQ(components::testing::recorded_params(*agent, "telmor.features.show"),
              std::vector<Json>{Json::parse(R"({"id":"F-9"})")});

    script("telmor.problems.show", Json{{"body", {{"success", true}}}});
    open(record_tab("problem", "P-1", "P"));
    ASSERT_TRUE(wait_for(by_text("No data")));

    // The kind is compared case-sensitively, so "Issue" is unknown even though "issue" loads.
    open(record_tab("Issue", "ISS-1", "capital"));
    EXPECT_EQ(ui.find(by_class("ctx-code-error")).text(), "Unknown artifact type: Issue");
    EXPECT_EQ(ui.find(by_class("ctx-artifact-type")).text(), "Issue");
}

TEST_F(PanelTest, ServiceLogTabShowsTheServicesEntriesNewestAtTheBottomAndFilters) {
    mount();
    // Opened without raising the width, as a service row does.
    open(service_logs_tab("web"), false);
    ASSERT_TRUE(wait_for(by_class("ctx-log-line")));
    EXPECT_EQ(components::testing::recorded_params(*agent, "telmor.logs.query")[0],
              Json::parse(R"({"limit":300,"source":"service:web"})"));
    auto messages = texts(by_class("ctx-log-msg"));
    ASSERT_EQ(messages.size(), 40u);
    // The agent sends them oldest first; the view reverses what it received.
    EXPECT_EQ(messages.front().rfind("handled request #40", 0), 0u) << messages.front();
    // The trailing blank keeps "#1" from matching "#10" to "#19".
    EXPECT_EQ(messages.back().rfind("handled request #1 ", 0), 0u) << messages.back();
    EXPECT_EQ(ui.find_all(by_class("ctx-log-target"))[0].text(), "server");
    // The match count shows only once a level or search narrows the list, as "kept/total".
    EXPECT_FALSE(ui.exists(by_class("ctx-logs-match-count")));

    ui.click(level_button("ERROR"));
    const auto errors = texts(by_class("ctx-log-msg"));
    ASSERT_FALSE(errors.empty());
    for (const auto& m : errors)
        EXPECT_EQ(m.rfind("request failed: timeout after 30s", 0), 0u) << m;  // escape codes gone
    EXPECT_EQ(ui.find(by_class("ctx-logs-match-count")).text(),
              std::to_string(errors.size()) + "/40");

    ui.click(level_button("ALL"));
    ui.set_value(ui.find(by_class("ctx-logs-search")), "NO SUCH");
    EXPECT_EQ(ui.find(by_class("ctx-logs-empty")).text(), "No matching entries");
    EXPECT_EQ(ui.find(by_class("ctx-logs-match-count")).text(), "0/40");
}

TEST_F(PanelTest, SwitchingBetweenTwoServiceLogTabsKeepsTheViewAndAsksForTheOtherService) {
    mount();
    open(service_logs_tab("web"));
    ASSERT_TRUE(wait_for(by_class("ctx-log-line")));
    ui.click(level_button("ERROR"));
    ui.set_value(ui.find(by_class("ctx-logs-search")), "timeout");
    const auto shown = texts(by_class("ctx-log-msg"));
    ASSERT_FALSE(shown.empty());
    // Counts the queries the agent has seen for one source.
    const auto queries_of = [&](const std::string& source) {
        size_t n = 0;
        for (const auto& p : components::testing::recorded_params(*agent, "telmor.logs.query"))
            n += p.value("source", "") == source ? 1u : 0u;
        return n;
    };
    ASSERT_EQ(queries_of("service:worker"), 0u);

    // The one view takes the other name: its filter and search stay; it asks for the other
    // service and no longer shows the first one's entries.
    open(service_logs_tab("worker"));
    EXPECT_EQ(ui.find(by_class("ctx-logs-search")).value(), "timeout");
    EXPECT_TRUE(ui.find(level_button("ERROR")).has_class("active"));
    ASSERT_TRUE(agent_sees([&] { return queries_of("service:worker") > 0; }));
    EXPECT_NE(texts(by_class("ctx-log-msg")), shown);

    const auto web_queries = queries_of("service:web");
    ui.click(tab("web logs"));
    ASSERT_TRUE(agent_sees([&] { return queries_of("service:web") > web_queries; }));
    EXPECT_EQ(tab_titles(), (std::vector<std::string>{"web logs", "worker logs"}));
}

TEST_F(PanelTest, OwnServiceMergesTheClientsEventsAndNewLinesArrive) {
    // A 50 ms pause, so the refresh picks up the event added later within the wait.
    refresh_pause = std::chrono::milliseconds(50);
    // The client's own events, in the client's log database where the agent reads them.
    std::filesystem::create_directories(agent->home() + "/.telmor");
    // The agent reads the client's events from this database in its home; an open error fails the
    // test.
    auto database = app::open_log_database(agent->home() + "/.telmor/telmor.db",
                                           [](const std::string& e) { FAIL() << e; });
    ASSERT_TRUE(database);
    const auto add_client_event = [&](const std::string& timestamp, const std::string& message) {
        app::sqlite::Statement s(*database,
                                 "INSERT INTO logs (timestamp, source, level, target, message) "
                                 "VALUES (?1, 'desktop', 'INFO', 'telmor::x', ?2)");
        s.bind(1, timestamp);
        s.bind(2, message);
        s.step();
    };
    // Dated far ahead so it sorts newest of all, and its markup is shown as plain text.
    add_client_event("2999-01-01T00:00:00.000Z", "client event <script>x</script>");
    mount();
    open(service_logs_tab("telmor"), false);
    ASSERT_TRUE(wait_for(by_class("desktop")));
    // Newest first in the list, so the client's future event is the bottom row.
    auto rows = ui.find_all(by_class("ctx-log-line"));
    EXPECT_EQ(rows.back().find(by_class("ctx-log-msg")).text(), "client event <script>x</script>");
    EXPECT_EQ(ui.find(by_class("desktop")).text(), "desktop");
    const auto sent = components::testing::recorded_params(*agent, "telmor.logs.query");
    ASSERT_GE(sent.size(), 2u);
    // The agent's own log takes a 300 limit; the client's events take 50 and the "desktop" source.
    EXPECT_EQ(sent[0], Json::parse(R"({"limit":300,"source":"telmor"})"));
    EXPECT_EQ(sent[1], Json::parse(R"({"limit":50,"source":"desktop"})"));
    add_client_event("2999-01-02T00:00:00.000Z", "a newer event");
    ASSERT_TRUE(wait_for(by_text("a newer event")));
    EXPECT_EQ(ui.find_all(by_class("ctx-log-line")).back().find(by_class("ctx-log-msg")).text(),
              "a newer event");
}

TEST_F(PanelTest, OneFailedQueryOfTheOwnServiceLeavesTheOthersEntries) {
    // An hour's pause, so only the first pair of queries runs: the agent's, refused, and then the
    // client's, answered.
    refresh_pause = std::chrono::hours(1);
    // The agent's own query brings nothing; the client's events it reports still show.
    const Json agent_refusal = {{"body", {{"success", false}, {"error", "down"}}}};
    const Json client_event = {
        {"body",
         {{"success", true},
          {"data",
           {{"logs", Json::array({Json{{"timestamp", "2999-01-01T00:00:00.000Z"},
                                       {"source", "desktop"},
                                       {"message", "from the client"}}})}}}}}};
    agent->control("POST", "/control/replies",
                   Json{{"action", "telmor.logs.query"},
                        {"replies", Json::array({agent_refusal, client_event})}});
    mount();
    open(service_logs_tab("telmor"), false);
    ASSERT_TRUE(wait_for(by_text("from the client")));
    // The refused query adds nothing, and the client's single event is the only row.
    EXPECT_EQ(ui.find_all(by_class("ctx-log-line")).size(), 1u);
}

TEST_F(PanelTest, NoLogQueryStartsWhileOneIsInFlight) {
    // A 20 ms pause, far shorter than any held query, so a timer that didn't wait for the reply
    // would start extra queries.
    refresh_pause = std::chrono::milliseconds(20);
    mount();
    // Each query waits at the agent until the test lets it go. While one waits, the pauses of a
    // timer that ignored it would start others; the count tells.
    constexpr int kRounds = 4;
    // Each of the four queries is held under its own name, q0 to q3.
    Json replies = Json::array();
    for (int i = 0; i < kRounds; ++i)
        replies.push_back(Json{{"hold", "q" + std::to_string(i)}});
    agent->control("POST", "/control/replies",
                   Json{{"action", "telmor.logs.query"}, {"replies", std::move(replies)}});
    open(service_logs_tab("web"), false);
    const auto queries = [&] {
        return components::testing::recorded_params(*agent, "telmor.logs.query").size();
    };
    for (int i = 0; i < kRounds; ++i) {
        const std::string hold = "q" + std::to_string(i);
        ASSERT_TRUE(agent_sees([&] { return held(hold); }));
        // While query i waits, exactly i + 1 queries exist, so the next starts only after this
        // one's reply.
        EXPECT_EQ(queries(), static_cast<std::size_t>(i + 1)) << "while " << hold << " waited";
        if (i == 0) {
            // Nothing is listed before the first reply arrives.
            EXPECT_FALSE(ui.exists(by_class("ctx-log-line")));
        }
        agent->control("POST", "/control/release", Json{{"hold", hold}});
        if (i == 0) {
            ASSERT_TRUE(wait_for(by_class("ctx-log-line")));
        }
    }
}

}  // namespace
}  // namespace telmor::components
