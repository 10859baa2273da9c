#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telmor::test {

// What a raw server does with one request.
struct RawReply {
    enum class Mode { Answer, AnswerThenClose, Close, Hang };
    std::string bytes;  // written as is (Answer, AnswerThenClose)
    Mode mode = Mode::Answer;
};

// A whole HTTP/1.1 response with Content-Length.
RawReply http_reply(int status, const std::string& body,
                    const std::string& content_type = "application/json");
inline RawReply close_reply() {
    return {{}, RawReply::Mode::Close};
}
inline RawReply hang_reply() {
    return {{}, RawReply::Mode::Hang};
}

struct Arrival {
    std::string bytes;  // the request exactly as received (head and body)
    std::chrono::steady_clock::time_point at;
    std::size_t connection = 0;  // which accepted connection carried it, counted from 0
};

// An HTTP server for tests that answers from a handler and records every request's bytes.
// Runs on its own thread; connections that hang stay open until the server is destroyed.
class RawHttpServer {
  public:
    using Handler = std::function<RawReply(const std::string& request)>;

    // Listens on a Unix socket at `path` (replacing any file there).
    static std::unique_ptr<RawHttpServer> on_unix(const std::string& path, Handler handler);
    // Listens on 127.0.0.1 at a free port.
    static std::unique_ptr<RawHttpServer> on_tcp(Handler handler);

    ~RawHttpServer();
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    std::vector<Arrival> arrivals() const;
    size_t count() const;
    // How many connections were accepted so far.
    size_t connections() const;
    // How many connections the server has closed itself (Close, AnswerThenClose) so far.
    size_t closed() const;
    int port() const { return port_; }
    // CPU time the server's thread has used so far, in seconds (for benchmarks that separate the
    // client's share).
    double thread_cpu_seconds() const;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    struct Impl;

  private:
    explicit RawHttpServer(std::unique_ptr<Impl> impl, int port);
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
};

// One accepted WebSocket connection, seen from the server side (blocking calls).
class WsPeer {
  public:
    virtual ~WsPeer() = default;
    virtual bool send(const std::string& text) = 0;
    virtual bool send_binary(const std::string& bytes) = 0;
    // The next text message; none when the client closed or the connection broke.
    virtual std::optional<std::string> read() = 0;
    virtual void close() = 0;  // a Close frame
};

// A WebSocket server on a Unix socket; each connection runs `script` on its own thread. Records
// the upgrade request's target and Host header.
class WsUnixServer {
  public:
    using Script = std::function<void(WsPeer&)>;
    WsUnixServer(const std::string& path, Script script);
    ~WsUnixServer();
    WsUnixServer(const WsUnixServer&) = delete;
    WsUnixServer& operator=(const WsUnixServer&) = delete;

    std::vector<std::string> upgrade_targets() const;
    std::vector<std::string> upgrade_hosts() const;
    // How many connection scripts have returned.
    size_t finished() const;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace telmor::test
