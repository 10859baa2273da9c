/*
 * Turns a file tab's load into an agent action and turns the answer into text or an error.
 * file_request picks git.diff or fs.read with its parameters and the path the tab shows.
 * file_outcome checks for errors first, then takes the diff or content string from the answer's
 * data.
 */
#include "components/context_panel/file_load.hpp"

namespace telmor::components {
namespace {

// None unless data is an object holding a string under key.
std::optional<std::string> text_under(const Json& data, const char* key) {
    if (!data.is_object())
        return std::nullopt;
    auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::string missing_text(FileKind kind, const std::string& path) {
    return (kind == FileKind::Diff ? "No diff data for: " : "No content: ") + path;
}

}  // namespace

FileRequest file_request(FileKind kind, const std::string& path,
                         const std::optional<std::string>& effective_path) {
    // A diff sends the path as given, with the effective path as cwd (empty when there is none),
    // and shows the given path.
    if (kind == FileKind::Diff) {
        Json params = Json::object();
        params["cwd"] = effective_path.value_or("");
        params["path"] = path;
        return {"git.diff", std::move(params), path};
    }
    const auto resolved = effective_path ? *effective_path + "/" + path : path;
    Json params = Json::object();
    params["path"] = resolved;
    params["start"] = 1;
    return {"fs.read", std::move(params), resolved};
}

FileOutcome file_outcome(FileKind kind, const FileRequest& request,
                         const util::Result<api::ActionResponse>& answer) {
    const auto& path = request.shown_path;
    // A failed call, then a missing payload, then a refusal with a message each end as an error
    // with the shown path in front.
    if (!answer)
        return {std::nullopt, path + ": " + answer.error()};
    const auto& response = answer.value();
    if (!response.data) {
        if (response.error)
            return {std::nullopt, path + ": " + *response.error};
        return {std::nullopt, missing_text(kind, path)};
    }
    if (!response.success && response.error) {
        // A refusal that says why may still carry data; what it holds is not the file.
        return {std::nullopt, path + ": " + *response.error};
    }
    const auto& data = *response.data;
    // A diff object with a "diff" key never falls back to "content".
    if (kind == FileKind::Diff && data.is_object() && data.contains("diff")) {
        // A diff the agent sent in some other form shows as no changes.
        return {text_under(data, "diff").value_or(""), std::nullopt};
    }
    auto text = text_under(data, kind == FileKind::Diff ? "diff" : "content");
    // A diff answer without a "diff" key may carry its text under "content".
    if (!text && kind == FileKind::Diff)
        text = text_under(data, "content");
    // Neither key holds a string: the kind's missing text, naming the path.
    if (!text)
        return {std::nullopt, missing_text(kind, path)};
    return {std::move(text), std::nullopt};
}

}  // namespace telmor::components
