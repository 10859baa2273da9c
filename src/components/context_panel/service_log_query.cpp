/*
 * Fetches one refresh of a service's log entries from the agent. The agent's own service takes two
 * queries in turn, its log and then the "desktop" source, and merges the two results.
 */
#include "components/context_panel/service_log_query.hpp"

#include "components/context_panel/text/log_entries.hpp"

namespace telmor::components {
namespace {

rt::Task<std::vector<Json>> query_logs(const api::AgentClient& client, std::string source,
                                       std::size_t limit) {
    Json params = Json::object();
    params["source"] = std::move(source);
    params["limit"] = limit;
    // A failed call gives an empty list, so the merge still shows the other query's entries.
    auto answer = co_await client.action("telmor.logs.query", std::move(params));
    // The success flag is not looked at: any answer carrying logs is shown.
    co_return answer ? logs_of(answer->data) : std::vector<Json>{};
}

}  // namespace

rt::Task<std::vector<Json>> query_service_log(api::AgentClient client, std::string name) {
    auto entries = co_await query_logs(client, log_source_for(name), service_log_limit);
    if (name != own_service_name)
        co_return entries;
    // Runs only after the first query has finished; the two queries never overlap.
    auto client_entries = co_await query_logs(client, "desktop", own_desktop_log_limit);
    co_return merge_own_logs(std::move(entries), std::move(client_entries));
}

}  // namespace telmor::components
