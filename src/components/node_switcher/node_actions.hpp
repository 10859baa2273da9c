#pragma once

#include <string>

#include "components/node_switcher/node_state.hpp"

namespace telmor::components::node_switcher {

// Points the client at the node: the local socket for "local", the account backend's relay
// while its address is known, else the node's own endpoint and key.
void switch_node(const State& state, const NodeInfo& node);

// The client of the local agent (its socket when the file exists).
api::AgentClient local_client();

// Sends "node.rename" through the current client; the list shows the name after the next poll.
void send_rename(const State& state, std::string id, std::string name);

// Removes the node; removing the current node switches to Local first, while the request still
// goes through the client that talked to it.
void remove_node(const State& state, const NodeInfo& node);

}  // namespace telmor::components::node_switcher
