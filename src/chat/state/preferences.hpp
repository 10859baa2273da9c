#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json.hpp"
#include "chat/types.hpp"

// Reading the agent's answers for the initial load: plain functions of the answer data.
namespace telmor::chat {

// The stored user preferences; a field is absent when its key is missing or of another kind.
struct Preferences {
    std::optional<std::string> active_project_id;   // any text, also empty
    std::optional<std::string> backend_api_key;     // non-empty
    std::optional<std::string> backend_user_name;   // non-empty
    std::optional<std::vector<std::string>> roles;  // only with at least one text entry
    std::optional<std::string> backend_env;         // non-empty
    std::optional<bool> onboarding_completed;
    std::optional<std::string> agent_url;      // non-empty: a stored remote agent
    std::optional<std::string> agent_api_key;  // non-empty
    friend bool operator==(const Preferences&, const Preferences&) = default;
};

Preferences read_preferences(const Json& data);
// The data with every key, token or secret replaced, for logs.
Json redact_preferences(const Json& data);
// The "projects" array of a project list answer; entries without text id and name are skipped.
std::optional<std::vector<ProjectInfo>> read_projects(const std::optional<Json>& data);
// The checkout of a project's first repository ("main_checkout", then "/project_root").
std::optional<std::string> project_path_from(const std::optional<Json>& data);
// The name of the project with that id, or the id itself.
std::string project_name_for(const std::vector<ProjectInfo>& projects, const std::string& id);

}  // namespace telmor::chat
