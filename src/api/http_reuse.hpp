#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "api/urls.hpp"

// When a connection to a remote agent may serve another request: the rules of the HTTP client's
// connection pool, apart from its sockets.
namespace telmor::api {

struct ReuseLimits {
    std::size_t idle_per_origin = 4;            // idle connections kept for one origin
    std::chrono::milliseconds idle_for{30000};  // an idle connection is closed after this
};

// Connections are shared only between requests to the same scheme, host and port.
std::string origin_key(const UrlParts& url);

// Whether the server lets the connection live on after its answer: HTTP/1.1 unless it says
// "Connection: close", HTTP/1.0 only when it says "keep-alive" (tokens, any case).
bool server_keeps_connection(unsigned version, std::string_view connection_header);

// What the end of one exchange looked like.
struct ExchangeEnd {
    bool answered = false;          // the whole answer was read
    bool length_delimited = false;  // its end was known without the connection closing
    bool server_keeps = false;      // server_keeps_connection
};
bool may_reuse(const ExchangeEnd& end);

// A pool takes a connection back while it holds fewer than the limit for that origin.
bool pool_takes_back(std::size_t idle_for_origin, const ReuseLimits& limits);
bool idle_too_long(std::chrono::steady_clock::time_point idle_since,
                   std::chrono::steady_clock::time_point now, const ReuseLimits& limits);

// A request whose writing failed on a reused connection is tried once more on a fresh one: the
// server, which may have closed the idle connection meanwhile, cannot have read all of it. Once
// written whole it is never sent again, answered or not: the server may have acted on it. (An
// idle connection found closed before the write is not used at all; see ConnectionPool::take.)
bool retry_on_fresh_connection(bool reused, bool request_sent);

}  // namespace telmor::api
