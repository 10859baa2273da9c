/*
 * Tests the pure helpers behind the sidebar file explorer without an agent or a mounted UI: the
 * text shown for a failed load, the reading of an fs.tree answer into TreeNode rows, the turning
 * of a rename or delete into an agent request or a refusal, and the icon class of a row. Most
 * inputs are ActionResponse values built by the local answer helper, and each test compares the
 * helper's result with a table of expected values.
 */
#include "components/sidebar/file_actions.hpp"
#include "components/sidebar/load_failure.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

using std::string_literals::operator""s;

// A null data pointer leaves data unset, which the tables use as "an answer without data"; that
// case differs from an empty JSON object, which read_tree accepts as an empty tree.
api::ActionResponse answer(bool success, const char* data) {
    api::ActionResponse a;
    a.success = success;
    if (data)
        a.data = Json::parse(data);
    return a;
}

// The cases set a priority. The agent's own non-blank error comes first. A transport failure's
// message comes next. The default text passed to load_failure is used whenever the chosen text is
// empty or missing, and also for a successful answer that carries no data.
TEST(FileActions, WhyALoadFailed) {
    api::ActionResponse refused_with_reason;
    refused_with_reason.error = "not a git repository";
    api::ActionResponse refused_blank;
    refused_blank.error = "";
    struct Case {
        const char* name;
        util::Result<api::ActionResponse> outcome;
        std::string shown;
    };
    const Case cases[] = {
        {"the agent's reason", refused_with_reason, "not a git repository"},
        {"a refusal without a reason", answer(false, nullptr), "Could not load"},
        {"a blank reason", refused_blank, "Could not load"},
        {"an answer without data", answer(true, nullptr), "Could not load"},
        {"no answer", util::fail("Send failed: connection closed"),
         "Send failed: connection closed"},
        {"no answer, no words", util::fail(""), "Could not load"},
    };
    // SCOPED_TRACE adds the case name to any failure, since a failed EXPECT in a loop would
    // otherwise not say which row it came from.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_failure(c.outcome, "Could not load"), c.shown);
    }
}

TEST(FileActions, TreeRequestAndParse) {
    // The params must match exactly: the tree is asked for five levels deep with hidden entries,
    // so adding or renaming a key fails here.
    EXPECT_EQ(tree_request("/w").params, Json::parse(R"({"path":"/w","depth":5,"hidden":true})"));
    // The answer mixes good entries with bad ones: an entry without a name and one whose name is
    // the number 5 are dropped, leaving two top-level rows. Each path joins the parent names with
    // '/', so src, then lib, then a.rs gives "src/lib/a.rs".
    auto tree = read_tree(answer(true, R"({"tree":{"children":[
        {"name":"src","type":"dir","children":[{"name":"lib","type":"dir","children":[
            {"name":"a.rs","type":"file"}]}, {"name":"x","type":"Dir"}]},
        {"type":"file"}, {"name":5},
        {"name":"README.md"}]}})"));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->size(), 2u);
    const auto& src = (*tree)[0];
    EXPECT_TRUE(src.is_dir);
    EXPECT_EQ(src.path, "src");
    ASSERT_EQ(src.children.size(), 2u);
    EXPECT_EQ(src.children[0].children[0].path, "src/lib/a.rs");
    // "Dir" is capitalised, so "x" is read as a file.
    EXPECT_FALSE(src.children[1].is_dir) << "type is compared exactly";
    // README.md sits at index 1 because the two bad entries between it and src were skipped.
    EXPECT_EQ((*tree)[1].path, "README.md");
}

// A present "tree" whose "children" are missing or not an array still counts as a loaded, empty
// folder. No data or a refused answer gives nullopt, which the explorer treats as a failed load
// rather than an empty one.
TEST(FileActions, TreeAnswerShapes) {
    const struct {
        bool success;
        const char* data;
        std::optional<std::size_t> entries;
    } cases[] = {
        {true, R"({"tree":{"children":[{"name":"a"}]}})", 1},
        {true, R"({"tree":{}})", 0},
        {true, R"({"tree":{"children":{}}})", 0},
        {true, R"({})", 0},
        {true, nullptr, std::nullopt},
        {false, R"({"tree":{"children":[]}})", std::nullopt},
    };
    for (const auto& c : cases) {
        auto tree = read_tree(answer(c.success, c.data));
        ASSERT_EQ(tree.has_value(), c.entries.has_value()) << (c.data ? c.data : "no data");
        if (tree) {
            EXPECT_EQ(tree->size(), *c.entries);
        }
    }
}

// Each case gives the root when the tree was shown, the root now, the entry and the typed text.
// The typed text is trimmed, including U+3000, and the new path keeps the entry's folder under the
// root. ".", "..", and any name holding '/' or a NUL count as blank, while "..." is accepted. A
// name that equals the old one after trimming gives SameName. A missing or empty root on either
// side gives NoRoot, and two different roots give RootChanged.
TEST(FileActions, RenameIsSentOnlyForAValidNameUnderTheRootShown) {
    const TreeNode top{"a.txt", "a.txt", {}, false};
    const TreeNode deep{"a.rs", "src/lib/a.rs", {}, false};
    const std::optional<std::string> w = "/w";
    const struct {
        std::optional<std::string> shown;
        std::optional<std::string> now;
        const TreeNode* entry;
        std::string typed;
        FilePlan plan;
    } cases[] = {
        {w, w, &top, "b.txt",
         AgentRequest{"fs.rename", Json{{"from", "/w/a.txt"}, {"to", "/w/b.txt"}}}},
        {w, w, &deep, "  b.rs\u3000",
         AgentRequest{"fs.rename", Json{{"from", "/w/src/lib/a.rs"}, {"to", "/w/src/lib/b.rs"}}}},
        {w, w, &top, "", FileRefusal::BlankName},
        {w, w, &top, " \t", FileRefusal::BlankName},
        {w, w, &top, ".", FileRefusal::BlankName},
        {w, w, &top, " .. ", FileRefusal::BlankName},
        {w, w, &top, "x/y", FileRefusal::BlankName},
        {w, w, &top, "/", FileRefusal::BlankName},
        {w, w, &top, "x\0y"s, FileRefusal::BlankName},
        {w, w, &top, " a.txt ", FileRefusal::SameName},
        {w, w, &top, "...",
         AgentRequest{"fs.rename", Json{{"from", "/w/a.txt"}, {"to", "/w/..."}}}},
        {std::nullopt, std::nullopt, &top, "b", FileRefusal::NoRoot},
        {w, std::nullopt, &top, "b", FileRefusal::NoRoot},
        {std::nullopt, w, &top, "b", FileRefusal::NoRoot},
        {"", "", &top, "b", FileRefusal::NoRoot},
        {w, "/w/worktree", &top, "b", FileRefusal::RootChanged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_rename(c.shown, c.now, *c.entry, c.typed), c.plan) << c.typed;
}

// A file is sent as fs.delete and a directory as fs.rmdir, with the node's relative path joined
// onto the root. The root checks match the rename checks.
TEST(FileActions, DeleteIsSentOnlyUnderTheRootShown) {
    const TreeNode file{"a.txt", "src/a.txt", {}, false};
    const TreeNode dir{"src", "src", {}, true};
    const std::optional<std::string> w = "/w";
    EXPECT_EQ(plan_delete(w, w, file),
              FilePlan(AgentRequest{"fs.delete", Json{{"path", "/w/src/a.txt"}}}));
    EXPECT_EQ(plan_delete(w, w, dir), FilePlan(AgentRequest{"fs.rmdir", Json{{"path", "/w/src"}}}));
    EXPECT_EQ(plan_delete(std::nullopt, std::nullopt, file), FilePlan(FileRefusal::NoRoot));
    EXPECT_EQ(plan_delete(w, std::nullopt, file), FilePlan(FileRefusal::NoRoot));
    EXPECT_EQ(plan_delete(w, "/other", dir), FilePlan(FileRefusal::RootChanged));
}

// Matching is case-sensitive: "x.md" is a doc but "A.MD" is default. A bare "rs" still gets the rs
// icon, while ".gitignore" and "notes." (an empty extension) fall back to default. Any directory
// gets the dir icon whatever its name.
TEST(FileActions, Icons) {
    const struct {
        TreeNode node;
        const char* css;
    } cases[] = {
        {{"src", "src", {}, true}, "fe-icon-dir"},
        {{"main.rs", "", {}, false}, "fe-icon-rs"},
        {{"rs", "", {}, false}, "fe-icon-rs"},
        {{"A.MD", "", {}, false}, "fe-icon-default"},
        {{"x.md", "", {}, false}, "fe-icon-doc"},
        {{".gitignore", "", {}, false}, "fe-icon-default"},
        {{"a.yml", "", {}, false}, "fe-icon-data"},
        {{"Cargo.toml", "", {}, false}, "fe-icon-config"},
        {{"Cargo.lock", "", {}, false}, "fe-icon-lock"},
        {{"notes.", "", {}, false}, "fe-icon-default"},
        {{"a.ts", "", {}, false}, "fe-icon-web"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(icon_for(c.node).css_class, c.css) << c.node.name;
    // The markdown check is case-sensitive in the same way as the icons.
    EXPECT_TRUE(opens_as_markdown("docs/a.md"));
    EXPECT_FALSE(opens_as_markdown("docs/a.MD"));
}

}  // namespace
}  // namespace telmor::components
