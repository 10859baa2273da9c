#include "components/status_bar/status_poll.hpp"

#include "base/runtime/timers.hpp"

namespace telmor::components {

Json git_params(const std::optional<std::string>& cwd, Json params) {
    if (cwd)
        params["cwd"] = *cwd;
    return params;
}

rt::Task<void> poll_status_once(const api::AgentClient& client, StatusSignals out,
                                std::optional<std::string> cwd) {
    // The success flag is not looked at: any answer that carries data is the agent's view. An
    // agent that does not answer at all shows nothing of what it last said: a dead agent's
    // services are not running and its sync is not healthy.
    auto services = co_await client.action("service.status", Json::object());
    if (!services) {
        out.services.set({});
    } else if (services.value().data) {
        const Json& data = *services.value().data;
        auto list = data.is_object() ? data.find("services") : data.end();
        if (list != data.end() && list->is_array())
            out.services.set(list->get<std::vector<Json>>());
        else
            out.services.set({});
    }

    auto status = co_await client.action("git.status", git_params(cwd));
    if (!status) {
        out.branch.set(std::string());
    } else if (status.value().data) {
        const Json& data = *status.value().data;
        auto branch = data.is_object() ? data.find("branch") : data.end();
        out.branch.set(branch != data.end() && branch->is_string() ? branch->get<std::string>()
                                                                   : std::string());
    }

    if (auto health = co_await client.health_data()) {
        auto sync = health->is_object() ? health->find("sync") : health->end();
        out.sync.set(sync != health->end() ? std::optional<Json>(*sync) : std::nullopt);
    } else {
        out.sync.set(std::nullopt);
    }
}

rt::Task<void> poll_status(api::AgentClient client, StatusSignals out, CheckoutPath checkout,
                           std::chrono::milliseconds pause) {
    for (;;) {
        co_await poll_status_once(client, out, checkout());
        co_await rt::sleep_for(pause);
    }
}

}  // namespace telmor::components
