#include "tls_test_server.hpp"

#include <openssl/ssl.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <thread>

#include "base/runtime/task.hpp"
#include "base/runtime/tuple_awaitable.hpp"

namespace telmor::test {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// Returns OK only when the client sent a host name equal to the required string. A missing name or
// a different one fails the handshake with an unrecognized_name alert.
int check_server_name(SSL* ssl, int* alert, void* required) {
    const char* sent = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    if (sent && *static_cast<const std::string*>(required) == sent)
        return SSL_TLSEXT_ERR_OK;
    *alert = SSL_AD_UNRECOGNIZED_NAME;
    return SSL_TLSEXT_ERR_ALERT_FATAL;
}

// Holds the connection without a word until the client leaves.
rt::Task<void> stall(tcp::socket socket) {
    // Reads one byte at a time and discards it; the loop ends only on an error, such as the client
    // closing.
    char byte = 0;
    for (;;) {
        auto [ec, n] = co_await socket.async_read_some(asio::buffer(&byte, 1), rt::tuple_awaitable);
        (void)n;
        if (ec)
            co_return;
    }
}

rt::Task<void> serve(tcp::socket socket, ssl::context& tls) {
    beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), tls);
    auto [handshake_ec] =
        co_await stream.async_handshake(ssl::stream_base::server, rt::tuple_awaitable);
    // A failed handshake, for example when the client rejects the certificate, ends the connection
    // silently. The test checks the client's error, not the server's.
    if (handshake_ec)
        co_return;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    auto [read_ec, r] = co_await http::async_read(stream, buffer, request, rt::tuple_awaitable);
    (void)r;
    if (read_ec)
        co_return;
    if (beast::websocket::is_upgrade(request)) {
        beast::websocket::stream<beast::ssl_stream<beast::tcp_stream>> ws(std::move(stream));
        auto [accept_ec] = co_await ws.async_accept(request, rt::tuple_awaitable);
        // An accept error skips the loop. Otherwise each message is read and dropped until the
        // first read error, which includes the client closing.
        for (auto ec = accept_ec; !ec;) {
            beast::flat_buffer message;
            std::tie(ec, r) = co_await ws.async_read(message, rt::tuple_awaitable);
        }
        co_return;
    }
    http::response<http::string_body> response{http::status::ok, request.version()};
    response.body() = "ok";
    // One request per connection: the connection is not kept alive, and prepare_payload sets
    // Content-Length to the body's 2 bytes.
    response.keep_alive(false);
    response.prepare_payload();
    auto [write_ec, w] = co_await http::async_write(stream, response, rt::tuple_awaitable);
    (void)w;
    // The TLS shutdown is sent only after a successful write, and its result is ignored.
    if (!write_ec)
        (void)co_await stream.async_shutdown(rt::tuple_awaitable);
}

}  // namespace

struct TlsTestServer::Impl {
    explicit Impl(Options o) : options(std::move(o)) {
        tls.use_certificate_chain(asio::buffer(options.identity.certificate));
        tls.use_private_key(asio::buffer(options.identity.key), ssl::context::pem);
        if (options.required_server_name) {
            SSL_CTX_set_tlsext_servername_callback(tls.native_handle(), check_server_name);
            // The callback receives a pointer into options. It stays valid because options lives
            // in Impl for as long as the context does.
            SSL_CTX_set_tlsext_servername_arg(tls.native_handle(), &*options.required_server_name);
        }
        acceptor.open(tcp::v4());
        // Port 0 lets the OS pick a free port; port() reads back the one chosen.
        acceptor.bind({asio::ip::make_address("127.0.0.1"), 0});
        acceptor.listen();
        // The accept loop is queued before the thread starts run, so the io_context has work and
        // does not return at once.
        rt::spawn_detached_on(io.get_executor(), accept_loop());
        thread = std::thread([this] { io.run(); });
    }
    ~Impl() {
        // Stops the loop, then waits for the thread before members are destroyed, so no handler
        // runs against freed state.
        io.stop();
        thread.join();
    }

    rt::Task<void> accept_loop() {
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(rt::tuple_awaitable);
            if (ec)
                co_return;
            // Chosen per connection from the same options, so in stall mode no connection is ever
            // served.
            if (options.stall)
                rt::spawn_detached_on(io.get_executor(), stall(std::move(socket)));
            else
                rt::spawn_detached_on(io.get_executor(), serve(std::move(socket), tls));
        }
    }

    // Declared in the order they must be made; the connections still open (in `io`) go before
    // the context their streams use.
    Options options;
    ssl::context tls{ssl::context::tls_server};
    asio::io_context io;
    tcp::acceptor acceptor{io};
    std::thread thread;
};

TlsTestServer::TlsTestServer(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

TlsTestServer::~TlsTestServer() = default;

int TlsTestServer::port() const {
    // Reads the bound endpoint each call; valid for as long as the acceptor is open.
    return impl_->acceptor.local_endpoint().port();
}

}  // namespace telmor::test
