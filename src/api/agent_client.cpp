/*
 * Builds AgentClient values from the environment or from explicit arguments, and derives its
 * WebSocket URL. from_env prefers the URL in TELMOR_AGENT_URL and otherwise falls back to the
 * local socket file.
 */
#include "api/agent_client.hpp"

#include <cstdlib>

#include "api/local_agent.hpp"
#include "api/urls.hpp"
#include "base/log/logger.hpp"
#include "base/utf8.hpp"

namespace telmor::api {

namespace {

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    // A value that is not valid UTF-8 counts as unset.
    if (!value || !is_valid_utf8(value))
        return std::nullopt;
    return std::string(value);
}

}  // namespace

std::optional<std::string> agent_url_from_env() {
    return env("TELMOR_AGENT_URL");
}

AgentClient AgentClient::from_env() {
    // An empty URL still counts as set and yields a remote client with an empty base_url.
    if (auto url = agent_url_from_env())
        return remote(std::move(*url), env("TELMOR_API_KEY"));
    return local();
}

AgentClient AgentClient::local() {
    AgentClient client;
    client.socket = read_socket_file();
    return client;
}

AgentClient AgentClient::remote(std::string url, std::optional<std::string> key) {
    AgentClient client;
    client.base_url = std::move(url);
    client.api_key = std::move(key);
    return client;
}

AgentClient AgentClient::relay(std::string_view relay_url, std::string_view node_id,
                               std::optional<std::string> key) {
    return remote(make_relay_url(relay_url, node_id), std::move(key));
}

void AgentClient::set_socket(std::string path) {
    LOG_INFO("telmor::api::client", "Client switched to Unix socket", log::field("socket", path));
    // The URL and key stay, but because a socket takes precedence, later requests go over the
    // socket.
    socket = std::move(path);
}

std::string AgentClient::ws_url() const {
    return make_ws_url(base_url, api_key, socket);
}

}  // namespace telmor::api
