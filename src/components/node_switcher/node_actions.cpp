/*
 * Carries out the node switcher's requests on the shared state. Switching sets the app's node name
 * and client; renaming and removing send fire-and-forget actions whose answers are ignored.
 */
#include "components/node_switcher/node_actions.hpp"

#include <utility>

#include "ui/hooks.hpp"

namespace telmor::components::node_switcher {

api::AgentClient local_client() {
    return api::AgentClient::local();
}

void switch_node(const State& state, const NodeInfo& node) {
    state.app.node_name.set(node.name);
    state.show_nodes.set(false);
    state.app.node_error.set(std::nullopt);
    // The relay is preferred over a node's own endpoint whenever the backend address has been
    // learned, even if the node has an endpoint, and it uses the account's key.
    if (node.id == "local") {
        state.app.client.set(local_client());
    } else if (const auto& backend = state.account_backend_url.peek()) {
        state.app.client.set(
            api::AgentClient::relay(*backend, node.id, state.app.backend_api_key.peek()));
    } else {
        state.app.client.set(api::AgentClient::remote(node.endpoint, node.api_key));
    }
}

void send_rename(const State& state, std::string id, std::string name) {
    // Parameters are built outside the coroutine: g++ 12 miscompiles braced JSON inside one.
    Json params = {{"id", std::move(id)}, {"name", std::move(name)}};
    ui::spawn([client = state.app.client.peek(), params = std::move(params)]() -> rt::Task<void> {
        (void)co_await client.action("node.rename", params);
    });
}

void remove_node(const State& state, const NodeInfo& node) {
    // The client is read before any switch to Local, so the delete goes to the agent that listed
    // the node.
    auto client = state.app.client.peek();
    state.confirm_remove_id.set(std::nullopt);
    if (state.app.node_name.peek() == node.name) {
        state.app.node_name.set("Local");
        state.app.client.set(local_client());
    }
    Json params = {{"id", node.id}};
    ui::spawn([client = std::move(client), params = std::move(params)]() -> rt::Task<void> {
        (void)co_await client.action("node.delete", params);
    });
}

}  // namespace telmor::components::node_switcher
