/*
 * Refreshes the node switcher's signals from the agent. One round lists the nodes, then reads the
 * health data for the agent's version, system and account backend address. The loop repeats rounds
 * with a pause after each one.
 */
#include "components/node_switcher/node_poll.hpp"

#include "base/runtime/timers.hpp"

namespace telmor::components {

rt::Task<void> poll_nodes_once(const api::AgentClient& client, NodeSignals out) {
    auto answer = co_await client.action("node.list", Json::object());
    if (answer && answer.value().success && answer.value().data) {
        const Json& data = *answer.value().data;
        std::vector<NodeInfo> nodes;
        auto list = data.is_object() ? data.find("nodes") : data.end();
        if (list != data.end() && list->is_array()) {
            for (const auto& entry : *list) {
                if (auto node = parse_node(entry))
                    nodes.push_back(std::move(*node));
            }
        }
        // A successful answer replaces the list even when it has no nodes array, leaving it empty;
        // a failed answer keeps the previous list.
        out.nodes.set(std::move(nodes));
    }

    auto health = co_await client.health_data();
    // Health is read even when the list request failed.
    if (!health || !health->is_object())
        co_return;
    if (auto version = health->find("version"); version != health->end() && version->is_string())
        out.agent_version.set("v" + version->get<std::string>());
    if (auto os = health->find("os");
        os != health->end() && os->is_string() && !os->get_ref<const std::string&>().empty()) {
        auto arch = health->find("arch");
        out.agent_system.set(pretty_os_arch(
            os->get<std::string>(),
            arch != health->end() && arch->is_string() ? arch->get<std::string>() : ""));
    }
    if (auto backend = health->find("backend"); backend != health->end() && backend->is_object()) {
        if (auto url = backend->find("url"); url != backend->end() && url->is_string())
            out.account_backend_url.set(url->get<std::string>());
    }
}

// The client is taken by value, so a later change of the app's client does not redirect this loop;
// a round that takes 3 seconds, followed by a 10-second pause, repeats every 13 seconds.
rt::Task<void> poll_nodes(api::AgentClient client, NodeSignals out,
                          std::chrono::milliseconds pause) {
    for (;;) {
        co_await poll_nodes_once(client, out);
        co_await rt::sleep_for(pause);
    }
}

}  // namespace telmor::components
