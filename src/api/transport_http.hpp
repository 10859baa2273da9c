#pragma once

#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <mutex>

#include "api/http_types.hpp"
#include "base/runtime/task.hpp"

namespace telmor::api {

class ConnectionPool;

// The HTTP(S) client shared by all copies of an AgentClient. TLS verifies the certificate
// against the system's trust store and the host name. Connections are kept alive and reused per
// origin (a few at most, closed when idle for a while or when the server says so).
class HttpClient {
  public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    rt::Task<HttpOutcome> send(HttpRequest request);

  private:
    std::shared_ptr<boost::asio::ssl::context> tls();

    std::once_flag tls_once_;
    // Shared with requests in flight, which may outlive the last client copy.
    std::shared_ptr<boost::asio::ssl::context> tls_;
    // Shared with requests in flight, which hand their connections back to it.
    std::shared_ptr<ConnectionPool> pool_;
};

}  // namespace telmor::api
