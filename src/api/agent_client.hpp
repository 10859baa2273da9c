#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/transport_http.hpp"
#include "api/types.hpp"
#include "base/json.hpp"
#include "base/runtime/task.hpp"

namespace telmor::api {

// How long the client waits and pauses. Tests shrink them; the program uses the defaults.
struct ClientTimings {
    // Pause before attempt n >= 1 of an action: retry_base * 2^(n-1).
    std::chrono::milliseconds retry_base{500};
    // Bounds a health check as a whole, and an action only until its request has been written
    // (connecting included). An action's answer is awaited as long as its connection lives: a
    // clone or a push may take minutes, and an agent that goes away ends the connection.
    std::chrono::milliseconds exchange{30000};
    // The whole account-backend request, body included.
    std::chrono::milliseconds backend_request{10000};

    friend bool operator==(const ClientTimings&, const ClientTimings&) = default;
};

// The remote agent named by the environment (TELMOR_AGENT_URL; an empty value counts as set, one
// that is not valid UTF-8 as unset). The one rule for whether the environment chooses the agent.
std::optional<std::string> agent_url_from_env();

// The handle on the agent: a local agent's Unix socket, or the base URL of a remote or relayed
// agent, with an optional API key. A cheap value: copy it into every task. Copies share one
// HTTP client. The mode follows the fields at each call: a socket means the Unix socket.
struct AgentClient {
    std::string base_url;  // used exactly as stored; empty for a local client
    std::optional<std::string> api_key;
    std::optional<std::string> socket;
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
    ClientTimings timings;

    // TELMOR_AGENT_URL (and TELMOR_API_KEY) when set, else the local socket if its file exists.
    static AgentClient from_env();
    // The local agent: the socket when its file exists, else no socket and no URL.
    static AgentClient local();
    static AgentClient remote(std::string url, std::optional<std::string> key);
    // "<relay>/proxy/<node>" (trailing slashes of the relay dropped).
    static AgentClient relay(std::string_view relay_url, std::string_view node_id,
                             std::optional<std::string> key);

    // Points the client at a Unix socket; URL and key are kept.
    void set_socket(std::string path);

    // "unix://<socket>" locally, else the ws(s) URL of the base URL with "/api/ws" and the key.
    std::string ws_url() const;

    // Sends one action, retrying (four attempts at most) only failures that leave the request
    // unsent: over the socket a failed connect, build or send, remotely a failed connection. A
    // request that was written is never written again. The answer may carry success false; a
    // failure is the last attempt's text.
    rt::Task<Result<ActionResponse>> action(std::string name, Json params) const;

    // Whether the agent answers its health check (remotely: any HTTP answer counts).
    rt::Task<bool> health() const;
    // The agent's health data; none on any failure.
    rt::Task<std::optional<Json>> health_data() const;
    // The account backend's base URL from the health data, else "http://127.0.0.1:4100".
    rt::Task<std::string> backend_url() const;
    // One action of the account backend; the token falls back to the client's key.
    rt::Task<Result<ActionResponse>> backend_action(std::string backend_base_url,
                                                    std::optional<std::string> token,
                                                    std::string name, Json params) const;

    rt::Task<Result<ChatSession>> create_session(std::string model,
                                                 std::optional<std::string> project_id) const;
    rt::Task<Result<std::vector<ChatSession>>> list_sessions_filtered(
        std::optional<std::string> project_id) const;

    // Same agent, same way (the shared HTTP client is not compared).
    friend bool operator==(const AgentClient& a, const AgentClient& b) {
        return a.base_url == b.base_url && a.api_key == b.api_key && a.socket == b.socket;
    }
};

}  // namespace telmor::api
