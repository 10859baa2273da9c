/*
 * Builds the agent requests for switching and creating projects and reads the checkout path and
 * the created project out of their answers.
 */
#include "components/sidebar/project_switch.hpp"

#include "base/json_member.hpp"
#include "base/white_space.hpp"

namespace telmor::components {

AgentRequest active_project_preference_request(std::string_view project_id) {
    return {"user.preferences.update", Json{{"active_project_id", std::string(project_id)}}};
}

AgentRequest project_show_request(std::string_view project_id) {
    return {"telmor.project.show", Json{{"project", std::string(project_id)}}};
}

std::optional<AgentRequest> project_init_request(std::string_view typed_name) {
    auto name = trim_white_space(typed_name);
    if (name.empty())
        return std::nullopt;
    // Every init sends source "." alongside the trimmed name.
    return AgentRequest{"telmor.project.init", Json{{"name", std::string(name)}, {"source", "."}}};
}

std::optional<std::string> project_path_from(const Json& data) {
    if (!data.is_object())
        return std::nullopt;
    auto repositories = data.find("repositories");
    // A missing, non-array or empty repositories list yields none; only the first repository is
    // read.
    if (repositories == data.end() || !repositories->is_array() || repositories->empty())
        return std::nullopt;
    const auto& first = repositories->front();
    auto checkout = string_member(first, "main_checkout");
    if (!checkout)
        return std::nullopt;
    auto root = string_member(first, "project_root");
    // Example: checkout "/w/app" with root "web" gives "/w/app/web"; an empty or missing root
    // gives "/w/app".
    if (root && !root->empty())
        return *checkout + "/" + *root;
    return checkout;
}

std::optional<chat::ProjectInfo> created_project(const util::Result<api::ActionResponse>& outcome) {
    // An answer that came but reports no success or carries no data counts as no project, as does
    // one whose data yields no project_id.
    if (!outcome || !outcome->success || !outcome->data)
        return std::nullopt;
    auto id = string_member(*outcome->data, "project_id");
    if (!id)
        return std::nullopt;
    auto name = string_member(*outcome->data, "name");
    return chat::ProjectInfo{*id, name.value_or(*id)};
}

}  // namespace telmor::components
