/*
 * Tests the pure builders and readers behind the git panel without an agent: the action name and
 * exact params of each request, the status message shown after a commit or a remote action, the
 * reading of a git.status answer into a branch and file rows, and the name, folder and badge
 * derived from a row's path and status. The local answer helper fakes an ActionResponse with an
 * optional data body and error text.
 */
#include "components/sidebar/git_actions.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

api::ActionResponse answer(bool success, const char* data = nullptr,
                           std::optional<std::string> error = std::nullopt) {
    api::ActionResponse a;
    a.success = success;
    if (data)
        a.data = Json::parse(data);
    a.error = std::move(error);
    return a;
}

// The directory holds a space, to check that cwd is passed through as a single unchanged value in
// every request.
TEST(GitActions, EveryRequestActsOnTheGivenDirectory) {
    const std::string cwd = "/work/tree wt";
    const std::vector<AgentRequest> requests = {
        git_status_request(cwd),
        stage_files_request(cwd, {"a.txt", "src/b.rs"}),
        unstage_files_request(cwd, {}),
        unstage_files_request(cwd, {"a.txt"}),
        *commit_request(cwd, "msg"),
        remote_request(cwd, RemoteAction::Pull),
        remote_request(cwd, RemoteAction::PullRebase),
        remote_request(cwd, RemoteAction::Fetch),
        remote_request(cwd, RemoteAction::Push),
        remote_request(cwd, RemoteAction::ForcePush),
        remote_request(cwd, RemoteAction::PushSetUpstream),
    };
    for (const auto& request : requests)
        EXPECT_EQ(request.params.value("cwd", ""), cwd) << request.action << request.params.dump();
}

// Flags appear only when they are used: plain pull and push carry cwd alone. Unstaging with no
// files drops the "files" key and resets everything to HEAD in mixed mode. The commit message is
// trimmed at both ends, including U+3000 and the trailing newline.
TEST(GitActions, RequestsCarryTheirOwnParameters) {
    const struct {
        AgentRequest request;
        const char* action;
        const char* params;
    } cases[] = {
        {git_status_request("/r"), "git.status", R"({"cwd":"/r"})"},
        {stage_files_request("/r", {"a", "b/c"}), "git.add", R"({"cwd":"/r","files":["a","b/c"]})"},
        {unstage_files_request("/r", {}), "git.reset",
         R"({"cwd":"/r","mode":"mixed","target":"HEAD"})"},
        {unstage_files_request("/r", {"a"}), "git.reset",
         R"({"cwd":"/r","files":["a"],"mode":"mixed","target":"HEAD"})"},
        {*commit_request("/r", " \u3000fix it\n"), "git.commit",
         R"({"cwd":"/r","message":"fix it"})"},
        {remote_request("/r", RemoteAction::Pull), "git.pull", R"({"cwd":"/r"})"},
        {remote_request("/r", RemoteAction::PullRebase), "git.pull",
         R"({"cwd":"/r","rebase":true})"},
        {remote_request("/r", RemoteAction::Fetch), "git.fetch", R"({"cwd":"/r"})"},
        {remote_request("/r", RemoteAction::Push), "git.push", R"({"cwd":"/r"})"},
        {remote_request("/r", RemoteAction::ForcePush), "git.push", R"({"cwd":"/r","force":true})"},
        {remote_request("/r", RemoteAction::PushSetUpstream), "git.push",
         R"({"cwd":"/r","set_upstream":true})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.action, c.action);
        EXPECT_EQ(c.request.params, Json::parse(c.params)) << c.request.params.dump();
    }
}

// Blank includes Unicode spaces such as U+00A0 and U+2028, not only ASCII whitespace, so none of
// these produce a request.
TEST(GitActions, BlankCommitMessagesAreNotSent) {
    for (const char* blank : {"", "   ", "\t\n", "\u00a0\u2028"})
        EXPECT_FALSE(commit_request("/r", blank).has_value()) << blank;
}

// Success gives a fixed text for each action, not marked as an error. A refusal shows the agent's
// error text, whatever the data holds, and falls back to "<action> failed" when there is none. A
// send failure shows its own message.
TEST(GitActions, RemoteOutcomeShowsTheAgentsRefusal) {
    using R = util::Result<api::ActionResponse>;
    const struct {
        RemoteAction action;
        R outcome;
        StatusMessage shown;
    } cases[] = {
        {RemoteAction::Pull, answer(true), {"Pulled", false}},
        {RemoteAction::PullRebase, answer(true), {"Pulled (rebase)", false}},
        {RemoteAction::Fetch, answer(true), {"Fetched", false}},
        {RemoteAction::Push, answer(true), {"Pushed", false}},
        {RemoteAction::ForcePush, answer(true), {"Force pushed", false}},
        {RemoteAction::PushSetUpstream, answer(true), {"Pushed (set upstream)", false}},
        {RemoteAction::Push,
         answer(false, nullptr, "rejected: non-fast-forward"),
         {"rejected: non-fast-forward", true}},
        {RemoteAction::Pull,
         answer(false, R"({"x":1})", "merge conflict"),
         {"merge conflict", true}},
        {RemoteAction::Fetch, answer(false), {"Fetch failed", true}},
        {RemoteAction::Pull, answer(false), {"Pull failed", true}},
        {RemoteAction::ForcePush, answer(false), {"Force push failed", true}},
        {RemoteAction::Push,
         util::fail("Send failed: broken pipe"),
         {"Send failed: broken pipe", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(remote_outcome(c.action, c.outcome), c.shown) << c.shown.text;
}

// A commit counts only when the answer succeeds and its data holds a boolean true "success"; the
// string "true", missing data and non-object data all fail. When data reports false, its own
// "error" is shown. A refused answer wins over data that claims success.
TEST(GitActions, CommitOutcome) {
    using R = util::Result<api::ActionResponse>;
    const struct {
        R outcome;
        StatusMessage shown;
    } cases[] = {
        {answer(true, R"({"success":true})"), {"Committed", false}},
        {answer(true, R"({"success":false,"error":"nothing to commit"})"),
         {"nothing to commit", true}},
        {answer(true, R"({"success":"true"})"), {"Commit failed", true}},
        {answer(true), {"Commit failed", true}},
        {answer(true, R"([1])"), {"Commit failed", true}},
        // The answer's own flag is a refusal even when the data claims success.
        {answer(false, R"({"success":true})", "hook rejected"), {"hook rejected", true}},
        {answer(false, nullptr, "not a repository"), {"not a repository", true}},
        {answer(false), {"Commit failed", true}},
        {util::fail("Unix connect failed: gone"), {"Unix connect failed: gone", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(commit_outcome(c.outcome), c.shown) << c.shown.text;
}

// Staged paths become "added" rows marked staged. Non-string entries (3, null) are skipped. A path
// in two lists gives two rows, and rows follow the order staged, modified, untracked, deleted.
TEST(GitActions, StatusAnswerReading) {
    auto read = read_git_status(answer(true, R"({"branch":"main",
        "staged":["a", 3, "both"], "modified":["both", null], "untracked":["new"],
        "deleted":["gone"]})"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->branch, "main");
    const std::vector<GitFile> files = {{"a", "added", true},
                                        {"both", "added", true},
                                        {"both", "modified", false},
                                        {"new", "untracked", false},
                                        {"gone", "deleted", false}};
    EXPECT_EQ(read->files, files);

    // No arrays: a clean tree; no branch string: the branch is kept by the caller.
    auto clean = read_git_status(answer(true, R"({"branch":7,"staged":"a"})"));
    ASSERT_TRUE(clean);
    EXPECT_FALSE(clean->branch);
    EXPECT_TRUE(clean->files.empty());

    // A refusal or an answer without data changes nothing (it is not a clean tree).
    EXPECT_FALSE(read_git_status(answer(false, R"({"staged":[]})", "not a git repository")));
    EXPECT_FALSE(read_git_status(answer(true)));
}

TEST(GitActions, RowDerivations) {
    const struct {
        const char* path;
        const char* name;
        const char* dir;
    } paths[] = {{"src/lib/a.rs", "a.rs", "src/lib"},
                 {"README.md", "README.md", ""},
                 {"build/", "", "build"}};
    for (const auto& c : paths) {
        EXPECT_EQ(file_name(c.path), c.name);
        EXPECT_EQ(file_directory(c.path), c.dir);
    }
    const struct {
        const char* status;
        StatusBadge badge;
        bool code;
    } statuses[] = {
        {"??", {"U", "gc-status untracked"}, true},
        {"untracked", {"U", "gc-status untracked"}, true},
        {"new file", {"A", "gc-status added"}, false},
        {"D", {"D", "gc-status deleted"}, false},
        {"modified", {"M", "gc-status modified"}, false},
        {"R", {"R", "gc-status renamed"}, false},
        {"U", {"U", "gc-status"}, false},
        {"Modified", {"Modified", "gc-status"}, false},
    };
    for (const auto& c : statuses) {
        EXPECT_EQ(status_badge(c.status), c.badge) << c.status;
        EXPECT_EQ(opens_as_code(c.status), c.code) << c.status;
    }
}

}  // namespace
}  // namespace telmor::components
