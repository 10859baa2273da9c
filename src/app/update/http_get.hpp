#pragma once

#include <chrono>
#include <string>

#include "base/runtime/task.hpp"

namespace telmor::api {

struct HttpReply {
    unsigned status = 0;
    std::string reason;  // the standard reason phrase of `status`
    std::string body;
};

// Thrown for any transport failure: bad URL, DNS, connection, TLS, protocol, time-out.
struct HttpError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// One GET of an http or https URL on a fresh connection, on the network runtime. `limit` bounds
// the whole exchange (lookup, connection, TLS, request and the complete body). Resumes on the
// caller's executor. Throws HttpError.
rt::Task<HttpReply> http_get(std::string url, std::chrono::milliseconds limit);

}  // namespace telmor::api
