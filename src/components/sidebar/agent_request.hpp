#pragma once

#include <string>

#include "base/json.hpp"

namespace telmor::components {

// One agent action as a value: built by the sidebar's plain functions, sent at the edge.
struct AgentRequest {
    std::string action;
    Json params;
    friend bool operator==(const AgentRequest&, const AgentRequest&) = default;
};

}  // namespace telmor::components
