#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <variant>

// The values of one HTTP exchange with a remote agent or the account backend, apart from the
// client that carries it out.
namespace telmor::api {

// One HTTP request to a remote agent or the account backend.
struct HttpRequest {
    bool post = false;
    std::string url;
    std::optional<std::string> bearer;
    std::optional<std::string> json_body;  // sent with Content-Type application/json
    // For the whole exchange, body included; none = wait as long as the peer keeps the connection.
    std::optional<std::chrono::milliseconds> timeout;
    // Without `timeout`: only until the request has been written (the connection's opening
    // included); the answer is then awaited as long as the connection lives.
    std::optional<std::chrono::milliseconds> send_timeout;
    // False: the answer ends with its head (status and headers); the body is left unread.
    bool read_body = true;
    // A longer body fails the request (in the Body stage); none = the client's own limit.
    std::optional<std::size_t> body_limit;
};

struct HttpResponse {
    unsigned status = 0;
    std::string body;
    // When the status and headers had arrived.
    std::chrono::steady_clock::time_point head_at;
};

// Where a request failed: before a connection existed (name resolution, TCP, TLS), while
// sending or waiting for the response head (an invalid URL counts here), or while reading the
// body after the head had arrived.
enum class HttpStage { Connect, Send, Body };

struct HttpFailure {
    HttpStage stage;
    std::string text;
};

using HttpOutcome = std::variant<HttpResponse, HttpFailure>;

}  // namespace telmor::api
