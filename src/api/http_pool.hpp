#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "api/http_reuse.hpp"

namespace telmor::api {

namespace asio = boost::asio;

// One TCP connection to a remote agent, with its TLS layer for https.
struct HttpConnection {
    explicit HttpConnection(const asio::any_io_executor& executor) : socket(executor) {}
    asio::ip::tcp::socket socket;
    std::optional<asio::ssl::stream<asio::ip::tcp::socket&>> tls_stream;  // https only

    void close() {
        boost::system::error_code ignored;
        socket.close(ignored);
    }
    // Whether an idle connection is still open and quiet: a peer that closed it (or sent
    // anything while no request was out) has ended it for our purposes.
    bool idle_and_open();
};

// Idle connections kept for reuse, by origin. A connection is either in the pool or owned by
// the one request using it. Idle connections are closed after the limits' idle time by a timer
// of the network runtime. Safe from any thread.
class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
  public:
    explicit ConnectionPool(ReuseLimits limits = {}) : limits_(limits) {}
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // The most recently used idle connection to the origin that is still open, or null. Those
    // the server has closed meanwhile are dropped here, before any request is written on them.
    std::shared_ptr<HttpConnection> take(const std::string& origin);
    // Keeps the connection for the next request to the origin, unless the pool is full.
    void give_back(const std::string& origin, std::shared_ptr<HttpConnection> connection);

  private:
    using Clock = std::chrono::steady_clock;
    struct Idle {
        std::shared_ptr<HttpConnection> connection;
        Clock::time_point since;
    };
    void close_expired_locked(Clock::time_point now);
    void arm_sweep_locked();

    const ReuseLimits limits_;
    std::mutex mutex_;
    std::map<std::string, std::vector<Idle>> idle_;  // oldest first
    std::optional<asio::steady_timer> sweeper_;      // made on first use, on the network runtime
    bool sweep_armed_ = false;
};

}  // namespace telmor::api
