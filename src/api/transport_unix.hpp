#pragma once

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "base/json.hpp"
#include "base/runtime/task.hpp"
#include "util/result.hpp"

namespace telmor::api {

namespace http = boost::beast::http;
using util::Result;

using UnixRequest = http::request<http::string_body>;

// GET <path> with the one header "Host: localhost".
UnixRequest make_unix_get(const std::string& path);
// POST <path> with Content-Type, Host and (with a token) Authorization, in that order, then the
// body's Content-Length. Fails for a token that would break the header ("Build request: ...").
Result<UnixRequest> make_unix_post(const std::string& path, std::string body,
                                   const std::optional<std::string>& bearer);

// What one exchange came to. `sent`: the whole request had been written, so the agent may have
// acted on it whatever happened next.
struct UnixExchange {
    Result<Json> value;
    bool sent = false;
};

// One HTTP/1.1 exchange over a new connection to the agent's Unix socket, the body parsed as
// JSON. It runs in the awaiting task itself (no hop to another thread). Failures carry the step's
// phrase: "Unix connect failed: ", "Send failed: ", "Read body: ", "Parse response: ".
//
// The health GET is bounded as a whole by `timeout`. The action POST is bounded by `send_timeout`
// only until its request has been written; its answer may then take as long as the agent needs
// (a clone, a push), and the connection's end (the agent gone) ends the wait.
rt::Task<Result<Json>> unix_get_json(std::string socket_path, std::string path,
                                     std::chrono::milliseconds timeout);
// `body`: the JSON text, serialised once by the caller for every attempt.
rt::Task<UnixExchange> unix_post_json(std::string socket_path, std::string path, std::string body,
                                      std::optional<std::string> bearer,
                                      std::chrono::milliseconds send_timeout);

}  // namespace telmor::api
