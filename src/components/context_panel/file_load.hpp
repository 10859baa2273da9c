#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/types.hpp"
#include "base/json.hpp"
#include "util/result.hpp"

// What the file views ask the agent and how they read its answer, as plain values.
namespace telmor::components {

enum class FileKind { Code, Diff, Markdown };

struct FileRequest {
    std::string action;
    Json params;
    std::string shown_path;  // the path the view's messages name
    friend bool operator==(const FileRequest&, const FileRequest&) = default;
};

// Code and Markdown read the file under the effective path; a diff names the path relative to
// its working directory.
FileRequest file_request(FileKind kind, const std::string& path,
                         const std::optional<std::string>& effective_path);

// The text a load brought, or the error the view shows in its place. A refusal with a reason, a
// failed action and an answer without the expected text are errors: the view never shows an
// empty file for them. Data sent without a reason is shown whatever the success flag. An empty
// text the agent did send is an empty file (or "No changes").
struct FileOutcome {
    std::optional<std::string> text;
    std::optional<std::string> error;
    friend bool operator==(const FileOutcome&, const FileOutcome&) = default;
};

FileOutcome file_outcome(FileKind kind, const FileRequest& request,
                         const util::Result<api::ActionResponse>& answer);

}  // namespace telmor::components
