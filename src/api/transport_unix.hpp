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

// One HTTP/1.1 exchange over a new connection to the agent's Unix socket, the body parsed as
// JSON. Failures carry the step's phrase: "Unix connect failed: ", "Send failed: ",
// "Read body: ", "Parse response: ". An agent that does not answer within `timeout` fails the
// exchange at the step it was in.
rt::Task<Result<Json>> unix_get_json(std::string socket_path, std::string path,
                                     std::chrono::milliseconds timeout);
rt::Task<Result<Json>> unix_post_json(std::string socket_path, std::string path, Json body,
                                      std::optional<std::string> bearer,
                                      std::chrono::milliseconds timeout);

}  // namespace telmor::api
