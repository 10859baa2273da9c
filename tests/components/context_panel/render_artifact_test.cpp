// The record renderer for each kind, on the in-memory page: layouts, defaults, Markdown as HTML
// and every other value as text.
#include "components/context_panel/record/render_artifact.hpp"

#include <gtest/gtest.h>

#include "ui/testing/test_ui.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;

// Props for the Record component: the record kind and its JSON, compared member by member through
// the defaulted equality.
struct RecordProps {
    std::string kind;
    Json record;
    bool operator==(const RecordProps&) const = default;
};

// Wraps render_artifact as a component function that takes one props value, so a test can mount a
// record like any other component.
ui::Element Record(const RecordProps& props) {
    return render_artifact(props.kind, props.record);
}

class RenderArtifactTest : public ::testing::Test {
  protected:
    // Mounts one record on the fixture's page; tests that check several records each build a fresh
    // TestUi for every case instead.
    void show(std::string kind, Json record) {
        ui.mount(ui::component(Record, RecordProps{std::move(kind), std::move(record)}));
    }
    // Collects the text of every node that matches the query, in the order find_all returns them.
    std::vector<std::string> texts(const Query& q) {
        std::vector<std::string> out;
        for (const auto& n : ui.find_all(q))
            out.push_back(n.text());
        return out;
    }
    // Returns the class attribute of each direct child of the first artifact-badges node, or an
    // empty string for a child without one, so the list also shows the badge order.
    std::vector<std::string> classes_of_badges() {
        std::vector<std::string> out;
        for (const auto& n : ui.find(by_class("artifact-badges")).children())
            out.push_back(n.attr("class").value_or(""));
        return out;
    }
    TestUi ui;
};

TEST_F(RenderArtifactTest, IssueShowsBadgesDescriptionAndCriteria) {
    // The criteria mix an object whose done is the boolean true, one whose done is the string
    // "true", and a bare number 7 that is not an object at all.
    show("issue", {{"title", "Fix <login>"},
                   {"status", "In Progress"},
                   {"type", "bug"},
                   {"priority", "high"},
                   {"id", "ISS-1"},
                   {"description", "Uses <em>HTML</em> and **bold**"},
                   {"acceptance_criteria",
                    {{{"criterion", "works"}, {"done", true}},
                     {{"criterion", "fast"}, {"done", "true"}},
                     7}}});
    // The title is shown as text, so its angle brackets appear literally.
    EXPECT_EQ(ui.find(by_tag("h2")).text(), "Fix <login>");
    // Badges come in the order status, type, priority, id; the status class carries the raw status
    // value, space included.
    EXPECT_EQ(
        classes_of_badges(),
        (std::vector<std::string>{"artifact-badge status-In Progress", "artifact-badge type-badge",
                                  "artifact-badge priority", "artifact-badge id-badge"}));
    // The space splits the status class into the tokens status-In and Progress, so by_class finds
    // the badge by the first of them.
    EXPECT_EQ(ui.find(by_class("status-In")).text(), "In Progress");
    // The description is Markdown: its HTML reaches the page as HTML.
    auto body = ui.find(by_class("markdown-body"));
    EXPECT_NE(body.inner_html().find("<em>HTML</em>"), std::string::npos) << body.inner_html();
    EXPECT_NE(body.inner_html().find("<strong>bold</strong>"), std::string::npos);
    // The count in the criteria title includes all three entries, the number 7 among them.
    EXPECT_EQ(texts(by_class("artifact-section-title")),
              (std::vector<std::string>{"Description", "Acceptance Criteria (3)"}));
    // Only the boolean true gets the check mark; the string "true" and the non-object fall back to
    // the open circle.
    EXPECT_EQ(texts(by_class("artifact-ac-check")), (std::vector<std::string>{"✓", "○", "○"}));
    // The entry 7 has no criterion, so its row still appears but with empty text.
    EXPECT_EQ(texts(by_class("artifact-ac-text")), (std::vector<std::string>{"works", "fast", ""}));
    // Only the first criterion is marked done.
    EXPECT_EQ(ui.count(by_class("done")), 1u);
}

// A record's Markdown reaches the page block by block, and markup that would take in the text
// after it comes as text: no section of the record can hide the ones after it.
TEST_F(RenderArtifactTest, EachMarkdownBlockStandsAlone) {
    for (const char* construct :
         {"<style>", "<script>", "<!--", "<![CDATA[", "<?php", "<!DOCTYPE html>", "<textarea>"}) {
        TestUi page;
        page.mount(
            ui::component(Record, RecordProps{"document",
                                              {{"content", std::string("# One\n\n") + construct +
                                                               "\n\n# Two\n\nvisible text\n"}}}));
        // Each md-block is one Markdown block; at least two means the construct did not pull the
        // second heading into an earlier block.
        const auto blocks = page.find_all(by_class("md-block"));
        ASSERT_GE(blocks.size(), 2u) << construct;
        // The first block holds exactly the rendered first heading, so nothing from the construct
        // leaked into it.
        EXPECT_EQ(blocks.front().inner_html(), "<h1>One</h1>\n") << construct;
        std::string all;
        for (const auto& block : blocks) {
            // The construct's first two characters, such as "<s" or "<!", may appear in no block's
            // HTML, so none of it survives as markup.
            EXPECT_EQ(block.inner_html().find(std::string(construct).substr(0, 2)),
                      std::string::npos)
                << construct << ": " << block.inner_html();
            all += block.inner_html();
        }
        EXPECT_NE(all.find("visible text"), std::string::npos) << construct;
        // Looks for the escaped form: "&lt;" followed by characters 1 to 3 of the construct, so
        // "<style>" gives "&lt;sty" and "<!--" gives "&lt;!--".
        EXPECT_NE(all.find("&lt;" + std::string(construct).substr(1, 3)), std::string::npos)
            << construct << ": " << all;
    }
}

TEST_F(RenderArtifactTest, DefaultsWhenKeysAreMissingOrOfAnotherType) {
    // A title of 5 is not a string, so Untitled is shown; the empty description and the empty
    // criteria array each produce no section.
    show("issue", {{"title", 5}, {"description", ""}, {"acceptance_criteria", Json::array()}});
    EXPECT_EQ(ui.find(by_tag("h2")).text(), "Untitled");
    // Missing type and priority drop their badges, while the status badge (with the fallback
    // unknown) and the id badge remain.
    EXPECT_EQ(classes_of_badges(), (std::vector<std::string>{"artifact-badge status-unknown",
                                                             "artifact-badge id-badge"}));
    EXPECT_EQ(ui.find(by_class("status-unknown")).text(), "unknown");
    EXPECT_FALSE(ui.exists(by_class("artifact-section")));
}

TEST_F(RenderArtifactTest, WhitespaceDescriptionStillShowsItsSection) {
    // A description of only spaces is not treated as empty: its section appears, unlike the empty
    // string in the previous test.
    show("feature", {{"description", "   "}});
    EXPECT_EQ(texts(by_class("artifact-section-title")), std::vector<std::string>{"Description"});
}

TEST_F(RenderArtifactTest, DocumentShowsTemplateVersionAndContent) {
    const struct {
        Json version;
        std::string shown;
    } cases[] = {{3, "v3"}, {"3", "v0"}, {-1, "v0"}, {2.5, "v0"}, {nullptr, "v0"}};
    for (const auto& c : cases) {
        TestUi page;
        page.mount(ui::component(Record, RecordProps{"document",
                                                     {{"title", "Spec"},
                                                      {"template", "prd"},
                                                      {"version", c.version},
                                                      {"content", "# Head"}}}));
        EXPECT_EQ(page.find(by_class("version-badge")).text(), c.shown) << c.version.dump();
        EXPECT_EQ(page.find(by_class("template-badge")).text(), "prd");
        EXPECT_NE(page.find(by_class("markdown-body")).inner_html().find("<h1>Head</h1>"),
                  std::string::npos);
        // A document has no titled sections; its content goes straight into the markdown body.
        EXPECT_FALSE(page.exists(by_class("artifact-section-title")));
    }
    // With no template key the template badge is left out.
    show("document", Json::object());
    EXPECT_FALSE(ui.exists(by_class("template-badge")));
    EXPECT_TRUE(ui.exists(by_class("markdown-body")));  // present though empty
}

TEST_F(RenderArtifactTest, FeatureListsItsIssues) {
    // The second issue is an empty object: it still counts toward "Issues (2)" and gets a row with
    // an empty title.
    show("feature",
         {{"title", "Search"},
          {"name", "search"},
          {"status", "open"},
          {"issues", {{{"id", "I-1"}, {"title", "Index"}, {"status", "done"}}, Json::object()}}});
    EXPECT_EQ(texts(by_class("artifact-section-title")), std::vector<std::string>{"Issues (2)"});
    EXPECT_EQ(ui.find(by_class("name-badge")).text(), "search");
    EXPECT_EQ(texts(by_class("artifact-issue-title")), (std::vector<std::string>{"Index", ""}));
    auto rows = ui.find_all(by_class("artifact-issue-row"));
    ASSERT_EQ(rows.size(), 2u);
    // A row's first child is its status badge; with no status the class ends in a bare "status-",
    // not in the unknown fallback used for the record's own status.
    EXPECT_EQ(rows[1].children()[0].attr("class"), "artifact-badge status-");
}

TEST_F(RenderArtifactTest, ProblemMarksTheChosenSolution) {
    // The second solution has neither id nor title, which gives the Untitled title and the case of
    // a solution without an id.
    const Json solutions = {{{"id", "s1"}, {"title", "One"}, {"description", "*a*"}},
                            {{"description", "no id"}}};
    const struct {
        const char* name;
        Json chosen;
        std::vector<std::string> classes;
    } cases[] = {
        {"chosen by id",
         {{"solution_id", "s1"}},
         {"artifact-solution chosen", "artifact-solution"}},
        {"none named: the one without id",
         nullptr,
         {"artifact-solution", "artifact-solution chosen"}},
        {"an id that matches none",
         {{"solution_id", "s9"}},
         {"artifact-solution", "artifact-solution"}},
    };
    // With no chosen_solution the solution that lacks an id is the one marked chosen, while an id
    // that matches no solution marks none.
    for (const auto& c : cases) {
        Json record = {{"title", "P"},
                       {"proposed_solutions", solutions},
                       {"notes", {{{"content", "n *1*"}, {"created_at_relative", "1h ago"}}}}};
        // A null case leaves the chosen_solution key out of the record entirely.
        if (!c.chosen.is_null())
            record["chosen_solution"] = c.chosen;
        TestUi page;
        page.mount(ui::component(Record, RecordProps{"problem", record}));
        std::vector<std::string> classes;
        for (const auto& n : page.find_all(by_class("artifact-solution")))
            classes.push_back(n.attr("class").value_or(""));
        EXPECT_EQ(classes, c.classes) << c.name;
        // Each chosen solution carries one chosen-badge, so the badge count must equal the number
        // of expected chosen classes.
        EXPECT_EQ(page.count(by_class("chosen-badge")),
                  static_cast<size_t>(
                      std::count(c.classes.begin(), c.classes.end(), "artifact-solution chosen")))
            << c.name;
        std::vector<std::string> titles;
        for (const auto& n : page.find_all(by_class("artifact-solution-title")))
            titles.push_back(n.text());
        EXPECT_EQ(titles, (std::vector<std::string>{"One", "Untitled"}));
        // The note's time is shown from created_at_relative as given.
        EXPECT_EQ(page.find(by_class("artifact-note-time")).text(), "1h ago");
    }
}

TEST_F(RenderArtifactTest, OtherKindsShowIndentedJsonAsText) {
    // Only exact lowercase kind names get a layout; "Issue" with a capital and the empty kind fall
    // back to raw JSON.
    for (const std::string kind : {"idea", "Issue", ""}) {
        TestUi page;
        page.mount(ui::component(
            Record, RecordProps{kind, {{"b", {1, 2}}, {"a", "<i>x</i>"}, {"e", Json::object()}}}));
        auto raw = page.find(by_class("ctx-artifact-raw"));
        // Keys come out sorted as a, b, e, indented by two spaces, with each array element on its
        // own line and the empty object as {}; the HTML in "a" stays literal text.
        EXPECT_EQ(raw.text(),
                  "{\n  \"a\": \"<i>x</i>\",\n  \"b\": [\n    1,\n    2\n  ],\n  \"e\": {}\n}")
            << kind;
        EXPECT_FALSE(raw.node().inner_html.has_value());  // text, never HTML
    }
}

}  // namespace
}  // namespace telmor::components
