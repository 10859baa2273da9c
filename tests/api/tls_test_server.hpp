#pragma once

#include <memory>
#include <optional>
#include <string>

#include "test_certificates.hpp"

namespace telmor::test {

// An HTTPS and WSS server on 127.0.0.1 for tests, on its own thread. It answers any request
// with 200 and the body "ok", and accepts WebSocket upgrades (then reads until the client goes).
class TlsTestServer {
  public:
    struct Options {
        PemIdentity identity;
        // The server name (SNI) a client must send; a handshake without it, or with another one,
        // is refused.
        std::optional<std::string> required_server_name;
        // Accept TCP connections but never answer the TLS handshake.
        bool stall = false;
    };

    explicit TlsTestServer(Options options);
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer&) = delete;
    TlsTestServer& operator=(const TlsTestServer&) = delete;

    int port() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace telmor::test
