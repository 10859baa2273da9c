#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/types.hpp"
#include "components/sidebar/agent_request.hpp"

// The git panel's requests and the reading of their answers. Every request names the
// directory it acts on ("cwd"), so no action can land in another checkout than the one shown.
namespace telmor::components {

// One changed file of the git panel.
struct GitFile {
    std::string path;    // relative to the repository root
    std::string status;  // "added", "modified", "untracked", "deleted" (or an agent's letter)
    bool staged = false;
    friend bool operator==(const GitFile&, const GitFile&) = default;
};

// The pull and push family of the panel's bottom bar.
enum class RemoteAction : std::uint8_t {
    Pull,
    PullRebase,
    Fetch,
    Push,
    ForcePush,
    PushSetUpstream
};

AgentRequest git_status_request(std::string_view cwd);
AgentRequest stage_files_request(std::string_view cwd, const std::vector<std::string>& paths);
// Unstages `paths`; an empty list unstages everything.
AgentRequest unstage_files_request(std::string_view cwd, const std::vector<std::string>& paths);
// None when the message is blank after trimming; the trimmed text is what is sent.
std::optional<AgentRequest> commit_request(std::string_view cwd, std::string_view message);
AgentRequest remote_request(std::string_view cwd, RemoteAction action);

// A line of the panel's bottom bar.
struct StatusMessage {
    std::string text;
    bool is_error = false;
    friend bool operator==(const StatusMessage&, const StatusMessage&) = default;
};

// What a pull, fetch or push ended in: the success text only for an answer that says success;
// a refusal shows the agent's error (or "<action> failed"), a transport failure its text.
StatusMessage remote_outcome(RemoteAction action, const util::Result<api::ActionResponse>& outcome);
// What a commit ended in. Success needs both the answer and its data to say so.
StatusMessage commit_outcome(const util::Result<api::ActionResponse>& outcome);
inline bool committed(const StatusMessage& message) {
    return !message.is_error;
}

// A status answer read: the branch when it names one, and the files staged first.
struct GitStatus {
    std::optional<std::string> branch;
    std::vector<GitFile> files;
    friend bool operator==(const GitStatus&, const GitStatus&) = default;
};

// None when the answer changes nothing: a refusal, or an answer without data. A refusal must not
// empty the list, which would read as a clean working tree.
std::optional<GitStatus> read_git_status(const api::ActionResponse& answer);

// How a row shows its file.
std::string_view file_name(std::string_view path);
std::string_view file_directory(std::string_view path);
struct StatusBadge {
    std::string letter;
    std::string css_class;
    friend bool operator==(const StatusBadge&, const StatusBadge&) = default;
};
StatusBadge status_badge(std::string_view status);
bool opens_as_code(std::string_view status);

}  // namespace telmor::components
