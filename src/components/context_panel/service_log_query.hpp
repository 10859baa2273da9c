#pragma once

#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "base/json.hpp"
#include "base/runtime/task.hpp"
#include "components/context_panel/client_log/client_log_reader.hpp"

namespace telmor::components {

// One refresh of a service's log: the entries to show, in the order the view keeps them. A
// failed query adds nothing (the agent's own service still shows the client's events, and the
// other way round).
rt::Task<std::vector<Json>> query_service_log(api::AgentClient client, std::string name,
                                              ClientLogReader read_client_log);

}  // namespace telmor::components
