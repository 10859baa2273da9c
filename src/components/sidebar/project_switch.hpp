#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "api/types.hpp"
#include "chat/types.hpp"
#include "components/sidebar/agent_request.hpp"

// The project switch modal's requests and the reading of their answers.
namespace telmor::components {

AgentRequest active_project_preference_request(std::string_view project_id);
AgentRequest project_show_request(std::string_view project_id);
// None for a name that is blank after trimming; the trimmed name is sent.
std::optional<AgentRequest> project_init_request(std::string_view typed_name);

// The checkout of the project's first repository, joined with its project root when that is
// not empty. None when the answer names no checkout.
std::optional<std::string> project_path_from(const Json& data);
// The project an init answer created: its id, and its name (the id when the answer has none).
std::optional<chat::ProjectInfo> created_project(const util::Result<api::ActionResponse>& outcome);

}  // namespace telmor::components
