#include "components/context_panel/service_log_query.hpp"

#include "components/context_panel/text/log_entries.hpp"

namespace telmor::components {

rt::Task<std::vector<Json>> query_service_log(api::AgentClient client, std::string name,
                                              ClientLogReader read_client_log) {
    Json params = Json::object();
    params["source"] = log_source_for(name);
    params["limit"] = service_log_limit;
    auto answer = co_await client.action("telmor.logs.query", std::move(params));
    // The success flag is not looked at: any answer carrying logs is shown.
    std::vector<Json> entries = answer ? logs_of(answer->data) : std::vector<Json>{};
    if (name != own_service_name)
        co_return entries;
    // The client's own events are in its own log database, whichever agent it talks to.
    auto client_entries =
        co_await read_client_logs(std::move(read_client_log), own_desktop_log_limit);
    co_return merge_own_logs(std::move(entries), std::move(client_entries));
}

}  // namespace telmor::components
