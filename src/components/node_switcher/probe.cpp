/*
 * Works out where each node's health is asked, probes the nodes in sequence into a results signal,
 * and formats a row's latency from those results or the agent's own report.
 */
#include "components/node_switcher/probe.hpp"

#include <algorithm>
#include <memory>

#include "api/transport_http.hpp"
#include "api/urls.hpp"

namespace telmor::components {

std::optional<std::string> probe_url(const NodeInfo& node,
                                     const std::optional<std::string>& backend_url) {
    if (backend_url)
        return std::string(api::trim_trailing_slashes(*backend_url)) + "/proxy/" + node.id +
               "/health";
    if (!node.endpoint.empty())
        return node.endpoint + "/health";
    return std::nullopt;
}

std::string latency_text(const NodeInfo& node, const ProbeResults& results) {
    // A probed entry always overrides the agent's report, so a node being probed shows "…"
    // (Pending) and a failed one "✖", not its earlier latency.
    if (auto it = results.find(node.id); it != results.end()) {
        if (auto* reachable = std::get_if<Reachable>(&it->second))
            return std::to_string(reachable->latency_ms) + "ms";
        if (std::holds_alternative<Unreachable>(it->second))
            return "✖";
        return "…";
    }
    if (node.latency_ms)
        return std::to_string(*node.latency_ms) + "ms";
    return "—";
}

rt::Task<void> probe_nodes(std::vector<NodeInfo> nodes, std::optional<std::string> backend_url,
                           std::optional<std::string> account_key, ui::Signal<ProbeResults> results,
                           ProbeOptions options) {
    if (nodes.empty())
        co_return;
    // The map starts fresh, so results of nodes no longer listed are dropped on the first write.
    ProbeResults current;
    for (const auto& node : nodes)
        current[node.id] = Pending{};
    results.set(current);

    // A client of its own per run: nothing of the agent connection leaks into the probe.
    auto http = std::make_shared<api::HttpClient>();
    for (const auto& node : nodes) {
        auto url = probe_url(node, backend_url);
        if (!url) {
            current[node.id] = Unreachable{};
            results.set(current);
            continue;
        }
        api::HttpRequest request;
        request.url = *url;
        request.bearer = account_key;
        request.timeout = options.timeout;
        request.read_body = false;  // the latency is the time to the answer's head
        const auto started = std::chrono::steady_clock::now();
        auto outcome = co_await http->send(std::move(request));
        auto* response = std::get_if<api::HttpResponse>(&outcome);
        // A transport failure or any status outside 2xx counts as Unreachable.
        if (response != nullptr && response->status >= 200 && response->status <= 299) {
            const auto elapsed =
                std::chrono::duration_cast<std::chrono::milliseconds>(response->head_at - started);
            // The clamp keeps a negative duration from wrapping when cast to unsigned.
            current[node.id] =
                Reachable{static_cast<std::uint64_t>(std::max<long long>(0, elapsed.count()))};
        } else
            current[node.id] = Unreachable{};
        results.set(current);
    }
}

}  // namespace telmor::components
