// The opening rule and the openers' tabs, the close rule and the drag's clamp, as tables.
#include <gtest/gtest.h>

#include "components/context_panel/state/context_panel_state.hpp"
#include "components/context_panel/state/panel_geometry.hpp"
#include "ui/root.hpp"

namespace telmor::components {
namespace {

// A tab whose id and title are both the given text, showing a code file of that name.
ContextTab tab(std::string id) {
    return {id, id, CodeFile{id}};
}

// Holds a Root and the panel state built from its signals: closed, no tabs, nothing active, width
// 540. root is declared first, so it is destroyed after the state that holds its signals.
struct PanelRoot {
    ui::Root root;
    ContextPanelState state;
    PanelRoot() {
        state = {root.create_signal(false), root.create_signal(std::vector<ContextTab>{}),
                 root.create_signal(std::optional<std::string>{}), root.create_signal(540.0)};
    }
    // The tab ids in strip order, read with peek.
    std::vector<std::string> ids() const {
        std::vector<std::string> out;
        for (const auto& t : state.tabs.peek())
            out.push_back(t.id);
        return out;
    }
};

// raise lifts the width to 540 only when the panel is narrower, and opening always activates the
// tab and opens the panel.
TEST(OpenTab, AppendsOnceActivatesOpensAndRaisesTheWidthWhenAsked) {
    const struct {
        const char* name;
        double width_before;
        bool raise;
        double width_after;
    } widths[] = {
        {"a service row keeps a narrow panel", 300.0, false, 300.0},
        {"a file raises a narrow panel", 300.0, true, 540.0},
        {"a file keeps a wider panel", 700.0, true, 700.0},
    };
    for (const auto& c : widths) {
        PanelRoot p;
        p.state.width.set(c.width_before);
        open_tab(p.state, tab("a"), c.raise);
        EXPECT_EQ(p.state.width.peek(), c.width_after) << c.name;
        EXPECT_TRUE(p.state.open.peek()) << c.name;
        EXPECT_EQ(p.state.active_tab.peek(), "a") << c.name;
    }

    PanelRoot p;
    open_tab(p.state, git_file_tab("src/new.rs", "??"), true);
    open_tab(p.state, tab("b"));
    // Closed first, so the repeat open below is seen to open the panel again.
    p.state.open.set(false);
    // The same id again: no second tab; the first keeps its title and content.
    open_tab(p.state, git_file_tab("src/new.rs", "M"), true);
    EXPECT_EQ(p.ids(), (std::vector<std::string>{"diff:src/new.rs", "b"}));
    EXPECT_EQ(p.state.tabs.peek()[0].content, ContextContent(CodeFile{"src/new.rs"}));
    EXPECT_EQ(p.state.active_tab.peek(), "diff:src/new.rs");
    EXPECT_TRUE(p.state.open.peek());
    // The explorer's tab of the same file is another tab.
    open_tab(p.state, explorer_file_tab("src/new.rs"), true);
    EXPECT_EQ(p.ids(), (std::vector<std::string>{"diff:src/new.rs", "b", "file:src/new.rs"}));
}

// Ids are prefixed by kind ("svc-logs-", "diff:", "file:", "artifact:kind:"), titles are the
// file's last path segment or the given text, and the content depends on the status or extension
// as the rows show.
TEST(Openers, BuildTheirTabsFromTheRow) {
    const struct {
        const char* name;
        ContextTab built;
        ContextTab expected;
    } cases[] = {
        {"service row", service_logs_tab("web"), {"svc-logs-web", "web logs", ServiceLogs{"web"}}},
        {"untracked ?", git_file_tab("a/b.rs", "?"), {"diff:a/b.rs", "b.rs", CodeFile{"a/b.rs"}}},
        {"untracked ??", git_file_tab("b.rs", "??"), {"diff:b.rs", "b.rs", CodeFile{"b.rs"}}},
        {"untracked word",
         git_file_tab("b.rs", "untracked"),
         {"diff:b.rs", "b.rs", CodeFile{"b.rs"}}},
        {"modified",
         git_file_tab("x/y/z.js", "M"),
         {"diff:x/y/z.js", "z.js", DiffFile{"x/y/z.js"}}},
        {"status compared exactly",
         git_file_tab("z.js", "Untracked"),
         {"diff:z.js", "z.js", DiffFile{"z.js"}}},
        {"explorer markdown",
         explorer_file_tab("docs/guide.md"),
         {"file:docs/guide.md", "guide.md", MarkdownFile{"docs/guide.md"}}},
        {"explorer .MD is code",
         explorer_file_tab("README.MD"),
         {"file:README.MD", "README.MD", CodeFile{"README.MD"}}},
        {"explorer code",
         explorer_file_tab("main.rs"),
         {"file:main.rs", "main.rs", CodeFile{"main.rs"}}},
        {"record",
         record_tab("issue", "I-7", "Fix"),
         {"artifact:issue:I-7", "Fix", ArtifactRecord{"issue", "I-7"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
}

// close_tab takes the tabs and active id and returns both after the close. Closing the active tab
// hands activation to whichever tab is last afterwards, and closing an inactive one changes
// nothing else.
TEST(CloseTab, KeepsOrderAndHandsActiveToTheLastTab) {
    const std::vector<ContextTab> abc = {tab("A"), tab("B"), tab("C")};
    using Ids = std::vector<std::string>;
    const struct {
        const char* name;
        std::optional<std::string> active;
        std::string closed;
        Ids left;
        std::optional<std::string> active_after;
    } cases[] = {
        {"an inactive tab keeps the active one", "A", "B", {"A", "C"}, "A"},
        {"active B hands over to C", "B", "B", {"A", "C"}, "C"},
        {"active C hands over to B", "C", "C", {"A", "B"}, "B"},
        {"active A hands over to the last, C", "A", "A", {"B", "C"}, "C"},
        {"none active stays none", std::nullopt, "A", {"B", "C"}, std::nullopt},
        {"an unknown id changes nothing", "B", "X", {"A", "B", "C"}, "B"},
    };
    for (const auto& c : cases) {
        auto after = close_tab(abc, c.active, c.closed);
        Ids ids;
        for (const auto& t : after.tabs)
            ids.push_back(t.id);
        EXPECT_EQ(ids, c.left) << c.name;
        EXPECT_EQ(after.active_tab, c.active_after) << c.name;
    }
    // The only tab closed leaves no tabs and no active id.
    auto last = close_tab({tab("A")}, "A", "A");
    EXPECT_TRUE(last.tabs.empty());
    EXPECT_EQ(last.active_tab, std::nullopt);
}

// The width grows by how far the pointer moved left of where the drag began, clamped to 240 to
// 800. For example 300 + (500 − 440) = 360. width_text prints the shortest decimal, with no
// trailing ".0".
TEST(PanelGeometry, DragClampsAndWidthTextIsShortest) {
    const struct {
        double start_width, start_x, pointer_x, width;
    } drags[] = {
        {540, 1000, 900, 640},   // 100 px to the left widens
        {540, 1000, 1100, 440},  // to the right narrows
        {540, 1000, 0, 800},     // never wider than 800
        {540, 0, 1000, 240},     // never narrower than 240
        {300, 500, 440, 360},
    };
    for (const auto& d : drags)
        EXPECT_EQ(dragged_width(d.start_width, d.start_x, d.pointer_x), d.width);

    EXPECT_EQ(width_text(540.0), "540");
    EXPECT_EQ(width_text(612.5), "612.5");
    EXPECT_EQ(width_text(0.0), "0");
    EXPECT_EQ(width_text(333.3333333333333), "333.3333333333333");
    EXPECT_EQ(width_text(800.0), "800");
}

}  // namespace
}  // namespace telmor::components
