#pragma once

#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "base/json.hpp"
#include "base/runtime/task.hpp"

namespace telmor::components {

// One refresh of a service's log: the entries to show, in the order the view keeps them. The
// agent's own service also brings the client's events ("desktop"), which the agent reads from
// the client's log database. A failed query adds nothing; the other query's entries still show.
rt::Task<std::vector<Json>> query_service_log(api::AgentClient client, std::string name);

}  // namespace telmor::components
