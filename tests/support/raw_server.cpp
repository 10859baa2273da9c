/*
 * Test HTTP and WebSocket servers. RawHttpServer runs asio coroutines on one thread of its own: an
 * accept loop spawns serve() per connection, which splits the byte stream into requests by head
 * and Content-Length, records each as an Arrival and acts on the handler's RawReply. Arrivals and
 * counters sit behind one mutex because the test reads them from its own thread. WsUnixServer uses
 * blocking calls instead: an accept thread starts one thread per connection that reads the upgrade
 * request, records it, completes the handshake and runs the script.
 */
#include "support/raw_server.hpp"

#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <atomic>
#include <cstdio>
#include <list>

#include "base/runtime/task.hpp"

namespace telmor::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
using local = asio::local::stream_protocol;
using tcp = asio::ip::tcp;

RawReply http_reply(int status, const std::string& body, const std::string& content_type) {
    // The reason phrase is always "X"; http_reply(404, "{}") starts "HTTP/1.1 404 X" and sends
    // Content-Length: 2.
    std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + content_type +
                      "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    return {std::move(out), RawReply::Mode::Answer};
}

namespace {

// Lower-cases the head so the header name matches in any case; the leading CRLF makes the match a
// header at a line start, never the request line. 17 is the length of the searched text, so
// strtoul starts just after the colon and skips spaces. No header gives 0.
size_t content_length(const std::string& head) {
    std::string lower;
    lower.reserve(head.size());
    for (char c : head)
        lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return 0;
    return std::strtoul(lower.c_str() + at + 17, nullptr, 10);
}

}  // namespace

struct RawHttpServer::Impl {
    asio::io_context io;
    std::optional<local::acceptor> unix_acceptor;
    std::optional<tcp::acceptor> tcp_acceptor;
    Handler handler;
    // Guards arrivals, accepted and ended, written on the server thread and read from the test's.
    mutable std::mutex mutex;
    std::vector<Arrival> arrivals;
    size_t accepted = 0;
    size_t ended = 0;
    std::thread thread;

    template <typename Socket>
    void end(Socket& socket) {
        boost::system::error_code ignored;
        socket.close(ignored);
        std::lock_guard lock(mutex);
        ++ended;
    }

    template <typename Socket>
    asio::awaitable<void> serve(Socket socket, size_t connection) {
        // Lives across requests on the connection: bytes read past one request begin the next.
        std::string data;
        for (;;) {
            boost::system::error_code ec;
            size_t head_end =
                co_await asio::async_read_until(socket, asio::dynamic_buffer(data), "\r\n\r\n",
                                                asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                co_return;
            // head_end counts through the blank line. A 60-byte head with Content-Length: 5 gives
            // total 65; with 62 bytes buffered, exactly 3 more are read.
            const size_t total = head_end + content_length(data.substr(0, head_end));
            if (data.size() < total) {
                co_await asio::async_read(socket, asio::dynamic_buffer(data),
                                          asio::transfer_exactly(total - data.size()),
                                          asio::redirect_error(asio::use_awaitable, ec));
                if (ec)
                    co_return;
            }
            std::string request = data.substr(0, total);
            data.erase(0, total);
            {
                std::lock_guard lock(mutex);
                arrivals.push_back({request, std::chrono::steady_clock::now(), connection});
            }
            // Runs on the server's single thread, so handler calls never overlap.
            RawReply reply = handler(request);
            if (reply.mode == RawReply::Mode::Close) {
                end(socket);
                co_return;
            }
            if (reply.mode == RawReply::Mode::Hang) {
                // Read on until the client gives up; never answer.
                std::string sink;
                // With no size limit this read ends only on error or end of stream, keeping the
                // connection open with no reply.
                co_await asio::async_read(socket, asio::dynamic_buffer(sink),
                                          asio::redirect_error(asio::use_awaitable, ec));
                co_return;
            }
            co_await asio::async_write(socket, asio::buffer(reply.bytes),
                                       asio::redirect_error(asio::use_awaitable, ec));
            // Closes even when the write failed, so closed() counts it either way.
            if (reply.mode == RawReply::Mode::AnswerThenClose) {
                end(socket);
                co_return;
            }
            // A failed write under Answer ends the coroutine without counting a close.
            if (ec)
                co_return;
        }
    }

    template <typename Acceptor>
    asio::awaitable<void> accept_loop(Acceptor& acceptor) {
        for (;;) {
            boost::system::error_code ec;
            auto socket =
                co_await acceptor.async_accept(asio::redirect_error(asio::use_awaitable, ec));
            if (ec)
                co_return;
            size_t connection = 0;
            {
                std::lock_guard lock(mutex);
                // Connections are numbered in accept order from 0.
                connection = accepted++;
            }
            rt::spawn_detached_on(io.get_executor(), serve(std::move(socket), connection));
        }
    }
};

RawHttpServer::RawHttpServer(std::unique_ptr<Impl> impl, int port)
    : impl_(std::move(impl)), port_(port) {
    // The raw Impl pointer is enough because the destructor joins the thread before impl_ goes.
    // The accept loop queued by the factory keeps run() from returning at once.
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

RawHttpServer::~RawHttpServer() {
    // stop() makes run() return even while hanging connections are pending, so the join can
    // finish.
    impl_->io.stop();
    impl_->thread.join();
}

std::unique_ptr<RawHttpServer> RawHttpServer::on_unix(const std::string& path, Handler handler) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    // Removes any stale file first, since binding to an existing path fails.
    std::remove(path.c_str());
    impl->unix_acceptor.emplace(impl->io, local::endpoint(path));
    rt::spawn_detached_on(impl->io.get_executor(), impl->accept_loop(*impl->unix_acceptor));
    return std::unique_ptr<RawHttpServer>(new RawHttpServer(std::move(impl), 0));
}

std::unique_ptr<RawHttpServer> RawHttpServer::on_tcp(Handler handler) {
    auto impl = std::make_unique<Impl>();
    impl->handler = std::move(handler);
    // Port 0 lets the system pick a free port, read back next for port() and url().
    impl->tcp_acceptor.emplace(impl->io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = impl->tcp_acceptor->local_endpoint().port();
    rt::spawn_detached_on(impl->io.get_executor(), impl->accept_loop(*impl->tcp_acceptor));
    return std::unique_ptr<RawHttpServer>(new RawHttpServer(std::move(impl), port));
}

double RawHttpServer::thread_cpu_seconds() const {
    clockid_t clock;
    timespec ts{};
    // The server thread's own CPU clock; either call failing gives 0. 1 s and 500000000 ns give
    // 1.5.
    if (pthread_getcpuclockid(impl_->thread.native_handle(), &clock) != 0 ||
        clock_gettime(clock, &ts) != 0)
        return 0;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

std::vector<Arrival> RawHttpServer::arrivals() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->arrivals;
}

size_t RawHttpServer::connections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->accepted;
}

size_t RawHttpServer::closed() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->ended;
}

size_t RawHttpServer::count() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->arrivals.size();
}

// --- WebSocket ---------------------------------------------------------------------------

namespace {

class UnixPeer final : public WsPeer {
  public:
    explicit UnixPeer(beast::websocket::stream<local::socket&>& ws) : ws_(ws) {}
    bool send(const std::string& text) override {
        boost::system::error_code ec;
        // Text mode is set before each write because send_binary may have switched it.
        ws_.text(true);
        ws_.write(asio::buffer(text), ec);
        return !ec;
    }
    bool send_binary(const std::string& bytes) override {
        boost::system::error_code ec;
        ws_.binary(true);
        ws_.write(asio::buffer(bytes), ec);
        return !ec;
    }
    std::optional<std::string> read() override {
        // Binary messages are read and skipped; only a text message or an error ends the loop.
        for (;;) {
            beast::flat_buffer buffer;
            boost::system::error_code ec;
            ws_.read(buffer, ec);
            if (ec)
                return std::nullopt;
            if (ws_.got_text())
                return beast::buffers_to_string(buffer.data());
        }
    }
    void close() override {
        boost::system::error_code ec;
        ws_.close(beast::websocket::close_code::normal, ec);
    }

  private:
    beast::websocket::stream<local::socket&>& ws_;
};

}  // namespace

struct WsUnixServer::Impl {
    asio::io_context io;
    std::optional<local::acceptor> acceptor;
    Script script;
    mutable std::mutex mutex;
    std::vector<std::string> targets;
    std::vector<std::string> hosts;
    // Atomic because finished() reads it without the mutex.
    std::atomic<size_t> finished{0};
    std::list<std::thread> threads;
    // Kept open until the end (so their descriptors stay ours) and shut down then, so blocked
    // scripts return.
    std::vector<std::shared_ptr<local::socket>> sockets;
    std::vector<int> shutdown_fds;
    std::string path;
    std::thread accept_thread;
    // Checked after each accept so the destructor's wake-up connection ends the loop instead of
    // starting a script.
    std::atomic<bool> stopping{false};
};

WsUnixServer::WsUnixServer(const std::string& path, Script script)
    : impl_(std::make_unique<Impl>()) {
    impl_->script = std::move(script);
    std::remove(path.c_str());
    impl_->path = path;
    impl_->acceptor.emplace(impl_->io, local::endpoint(path));
    // The io_context is never run; every socket call here blocks.
    impl_->accept_thread = std::thread([impl = impl_.get()] {
        for (;;) {
            auto socket = std::make_shared<local::socket>(impl->io);
            boost::system::error_code ec;
            impl->acceptor->accept(*socket, ec);
            if (ec || impl->stopping)
                return;
            std::lock_guard lock(impl->mutex);
            impl->sockets.push_back(socket);
            // A second descriptor of the same socket: the destructor shuts the connection down
            // through it without touching the socket object the peer's thread owns.
            impl->shutdown_fds.push_back(::dup(socket->native_handle()));
            impl->threads.emplace_back([impl, socket] {
                beast::websocket::stream<local::socket&> ws(*socket);
                beast::flat_buffer buffer;
                beast::http::request<beast::http::string_body> request;
                boost::system::error_code ec2;
                // Reads the upgrade request itself so its target and Host can be recorded;
                // accept(request, ...) then completes the handshake from that request.
                beast::http::read(ws.next_layer(), buffer, request, ec2);
                if (!ec2) {
                    {
                        std::lock_guard lock2(impl->mutex);
                        impl->targets.push_back(std::string(request.target()));
                        impl->hosts.push_back(std::string(request[beast::http::field::host]));
                    }
                    ws.accept(request, ec2);
                }
                if (!ec2) {
                    UnixPeer peer(ws);
                    impl->script(peer);
                }
                // Counted whether or not the handshake succeeded.
                impl->finished++;
            });
        }
    });
}

WsUnixServer::~WsUnixServer() {
    // Order matters: the flag first so the woken accept returns, then shutdown through every
    // duplicate to wake scripts blocked in read, then the joins, and only then are the duplicates
    // closed.
    impl_->stopping = true;
    {
        // Wakes the blocking accept.
        local::socket poke(impl_->io);
        boost::system::error_code ec;
        poke.connect(local::endpoint(impl_->path), ec);
        impl_->accept_thread.join();
    }
    {
        std::lock_guard lock(impl_->mutex);
        for (int fd : impl_->shutdown_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : impl_->threads)
        t.join();
    for (int fd : impl_->shutdown_fds)
        ::close(fd);
}

// Targets and hosts are appended together, so equal indexes belong to the same connection.
std::vector<std::string> WsUnixServer::upgrade_targets() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->targets;
}

std::vector<std::string> WsUnixServer::upgrade_hosts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->hosts;
}

size_t WsUnixServer::finished() const {
    return impl_->finished;
}

}  // namespace telmor::test
