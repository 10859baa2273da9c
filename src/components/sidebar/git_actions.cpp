/*
 * Builds the git panel's agent requests and turns the agent's answers into bottom-bar messages and
 * file lists. Each request builder fills a JSON params object and passes it through with_cwd, so
 * the directory travels with every action name. The outcome readers take a util::Result: a
 * transport failure gives its error text marked as an error, otherwise the ActionResponse's flags
 * and data decide. read_git_status flattens the answer's four path arrays into one GitFile list,
 * and status_badge and opens_as_code accept both the long status words and the short letters.
 */
#include "components/sidebar/git_actions.hpp"

#include "base/json_member.hpp"
#include "base/white_space.hpp"

namespace telmor::components {

namespace {

// Takes params by value and returns it, so callers can hand in temporaries or moved objects; a
// "cwd" key already present is overwritten.
Json with_cwd(Json params, std::string_view cwd) {
    params["cwd"] = std::string(cwd);
    return params;
}

struct RemoteTexts {
    const char* success;
    const char* failure;
};

// Every enumerator returns inside the switch, so the empty pair is reached only for a value
// outside the enum. PushSetUpstream shares its failure text with Push.
RemoteTexts texts_of(RemoteAction action) {
    switch (action) {
        case RemoteAction::Pull:
            return {"Pulled", "Pull failed"};
        case RemoteAction::PullRebase:
            return {"Pulled (rebase)", "Pull (rebase) failed"};
        case RemoteAction::Fetch:
            return {"Fetched", "Fetch failed"};
        case RemoteAction::Push:
            return {"Pushed", "Push failed"};
        case RemoteAction::ForcePush:
            return {"Force pushed", "Force push failed"};
        case RemoteAction::PushSetUpstream:
            return {"Pushed (set upstream)", "Push failed"};
    }
    return {"", ""};
}

// Appends every string element of data[key] with the given status and staged flag; a missing key
// or a non-array adds nothing, and non-string elements are skipped. Example: {"modified":
// ["a.txt", 3]} read with key "modified" adds only a.txt, as modified and unstaged.
void append_files(std::vector<GitFile>& files, const Json& data, const char* key,
                  const char* status, bool staged) {
    auto list = data.find(key);
    if (list == data.end() || !list->is_array())
        return;
    for (const auto& entry : *list)
        if (entry.is_string())
            files.push_back(GitFile{entry.get<std::string>(), status, staged});
}

}  // namespace

AgentRequest git_status_request(std::string_view cwd) {
    return {"git.status", with_cwd(Json::object(), cwd)};
}

AgentRequest stage_files_request(std::string_view cwd, const std::vector<std::string>& paths) {
    return {"git.add", with_cwd(Json{{"files", paths}}, cwd)};
}

// Mode and target are always sent; for an empty list the "files" key is left out altogether rather
// than sent as an empty array.
AgentRequest unstage_files_request(std::string_view cwd, const std::vector<std::string>& paths) {
    Json params{{"mode", "mixed"}, {"target", "HEAD"}};
    if (!paths.empty())
        params["files"] = paths;
    return {"git.reset", with_cwd(std::move(params), cwd)};
}

// Example: "  fix bug \n" is sent as "fix bug", while "   " gives no request at all.
std::optional<AgentRequest> commit_request(std::string_view cwd, std::string_view message) {
    auto trimmed = trim_white_space(message);
    if (trimmed.empty())
        return std::nullopt;
    return AgentRequest{"git.commit", with_cwd(Json{{"message", std::string(trimmed)}}, cwd)};
}

// The name starts as "git.push", so the three push actions only add a flag, and PullRebase reuses
// "git.pull" with rebase set. Example: ForcePush sends git.push with {"force": true, "cwd": ...}.
AgentRequest remote_request(std::string_view cwd, RemoteAction action) {
    auto params = Json::object();
    const char* name = "git.push";
    switch (action) {
        case RemoteAction::Pull:
            name = "git.pull";
            break;
        case RemoteAction::PullRebase:
            name = "git.pull";
            params["rebase"] = true;
            break;
        case RemoteAction::Fetch:
            name = "git.fetch";
            break;
        case RemoteAction::Push:
            break;
        case RemoteAction::ForcePush:
            params["force"] = true;
            break;
        case RemoteAction::PushSetUpstream:
            params["set_upstream"] = true;
            break;
    }
    return {name, with_cwd(std::move(params), cwd)};
}

StatusMessage remote_outcome(RemoteAction action,
                             const util::Result<api::ActionResponse>& outcome) {
    if (!outcome)
        return {outcome.error(), true};
    const auto texts = texts_of(action);
    // The agent's own error text wins over the generic "<action> failed" text.
    if (!outcome->success)
        return {outcome->error.value_or(texts.failure), true};
    return {texts.success, false};
}

// Success needs answer.success and a boolean true under data's "success"; otherwise the text falls
// back in order to data's "error", then the answer's error only when the answer itself failed,
// then "Commit failed". Example: success true with data {"success": false} and no error gives
// "Commit failed".
StatusMessage commit_outcome(const util::Result<api::ActionResponse>& outcome) {
    if (!outcome)
        return {outcome.error(), true};
    const auto& answer = *outcome;
    std::optional<std::string> data_error;
    bool data_says_success = false;
    if (answer.data) {
        data_error = string_member(*answer.data, "error");
        // find is only called on an object; any other data leaves flag at end(), so the data never
        // counts as success.
        auto flag = answer.data->is_object() ? answer.data->find("success") : answer.data->end();
        data_says_success = flag != answer.data->end() && flag->is_boolean() && flag->get<bool>();
    }
    if (answer.success && data_says_success)
        return {"Committed", false};
    if (data_error)
        return {*data_error, true};
    if (!answer.success && answer.error)
        return {*answer.error, true};
    return {"Commit failed", true};
}

// Data that is not an object still yields a status, with no branch and no files. Staged entries
// come first and are all marked "added", then modified, untracked and deleted.
std::optional<GitStatus> read_git_status(const api::ActionResponse& answer) {
    if (!answer.success || !answer.data)
        return std::nullopt;
    const auto& data = *answer.data;
    GitStatus status;
    if (!data.is_object())
        return status;
    status.branch = string_member(data, "branch");
    append_files(status.files, data, "staged", "added", true);
    append_files(status.files, data, "modified", "modified", false);
    append_files(status.files, data, "untracked", "untracked", false);
    append_files(status.files, data, "deleted", "deleted", false);
    return status;
}

// Example: "src/a.cpp" gives "a.cpp"; "README" is returned whole; a trailing slash gives an empty
// name.
std::string_view file_name(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Example: "src/a.cpp" gives "src"; "README" gives an empty view, which a row uses to leave out
// its directory span.
std::string_view file_directory(std::string_view path) {
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

StatusBadge status_badge(std::string_view status) {
    if (status == "?" || status == "??" || status == "untracked")
        return {"U", "gc-status untracked"};
    if (status == "A" || status == "added" || status == "new file")
        return {"A", "gc-status added"};
    if (status == "D" || status == "deleted")
        return {"D", "gc-status deleted"};
    if (status == "M" || status == "modified")
        return {"M", "gc-status modified"};
    if (status == "R" || status == "renamed")
        return {"R", "gc-status renamed"};
    // An unknown status is shown verbatim with only the base class.
    return {std::string(status), "gc-status"};
}

// True only for the three untracked spellings that status_badge also marks "U".
bool opens_as_code(std::string_view status) {
    return status == "?" || status == "??" || status == "untracked";
}

}  // namespace telmor::components
