#pragma once

#include "components/node_switcher/node_state.hpp"
#include "ui/element.hpp"

namespace telmor::components::node_switcher {

// The fixed row of the agent on this machine.
ui::Element local_row(const State& state);
// One row of the node list, with its rename input and remove confirmation.
ui::Element node_row(const State& state, const NodeInfo& node);

}  // namespace telmor::components::node_switcher
