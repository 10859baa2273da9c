/*
 * Performs one HTTP GET per call. parse_target splits the URL; fetch resolves the host, connects,
 * optionally runs a verified TLS handshake, and hands over to exchange, which writes the request
 * and reads the full reply. fetch_caught turns any exception into a value so that fetch_within can
 * race it against a timer. http_get runs that race on the network executor and maps failures to
 * HttpError.
 */
#include "app/update/http_get.hpp"

#include <openssl/ssl.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/url/parse.hpp>

#include <exception>
#include <optional>

#include "base/runtime/net_runtime.hpp"
#include "base/runtime/select.hpp"

namespace telmor::api {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

struct Target {
    bool tls = false;
    std::string host;
    std::string port;
    std::string path;
};

Target parse_target(const std::string& url) {
    auto parsed = boost::urls::parse_absolute_uri(url);
    if (!parsed)
        throw HttpError("invalid URL " + url + ": " + parsed.error().message());
    Target target;
    const auto scheme = parsed->scheme();
    if (scheme == "https") {
        target.tls = true;
    } else if (scheme != "http") {
        throw HttpError("unsupported URL scheme in " + url);
    }
    target.host = parsed->host();
    if (target.host.empty())
        throw HttpError("no host in " + url);
    // Without an explicit port the scheme decides: 443 for https and 80 for http.
    target.port = parsed->has_port() ? std::string(parsed->port()) : (target.tls ? "443" : "80");
    target.path = parsed->encoded_target().empty() ? "/" : std::string(parsed->encoded_target());
    return target;
}

template <typename Stream>
asio::awaitable<HttpReply> exchange(Stream& stream, const Target& target) {
    // Version 11 is HTTP/1.1, which needs the Host header that is set next.
    http::request<http::empty_body> request{http::verb::get, target.path, 11};
    request.set(http::field::host, target.host);
    request.set(http::field::user_agent, "telmor-client");
    co_await http::async_write(stream, request, asio::use_awaitable);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    // The whole body is read into a string; the reason phrase is derived from the status code, not
    // from what the server sent.
    co_await http::async_read(stream, buffer, response, asio::use_awaitable);
    co_return HttpReply{response.result_int(),
                        std::string(http::obsolete_reason(response.result())),
                        std::move(response.body())};
}

asio::awaitable<HttpReply> fetch(Target target) {
    auto executor = co_await asio::this_coro::executor;
    tcp::resolver resolver(executor);
    auto endpoints = co_await resolver.async_resolve(target.host, target.port, asio::use_awaitable);
    beast::tcp_stream tcp_stream(executor);
    co_await tcp_stream.async_connect(endpoints, asio::use_awaitable);
    if (!target.tls) {
        auto reply = co_await exchange(tcp_stream, target);
        beast::error_code ignored;
        // After a plain-HTTP reply the socket is shut down and its error is ignored, since the
        // reply is already in hand.
        tcp_stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        co_return reply;
    }
    asio::ssl::context context(asio::ssl::context::tls_client);
    // The system's default certificates are loaded and peer verification is required, so a server
    // that cannot be verified fails the handshake.
    context.set_default_verify_paths();
    context.set_verify_mode(asio::ssl::verify_peer);
    beast::ssl_stream<beast::tcp_stream> stream(std::move(tcp_stream), context);
    // The server name is set before the handshake so that SNI is sent; host_name_verification then
    // checks the certificate against the same host.
    if (!SSL_set_tlsext_host_name(stream.native_handle(), target.host.c_str())) {
        throw HttpError("cannot set the TLS server name");
    }
    stream.set_verify_callback(asio::ssl::host_name_verification(target.host));
    co_await stream.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
    co_return co_await exchange(stream, target);
}

// Selection waits for the first operation that succeeds, so a failed fetch must not throw
// there: it would leave the timer to run out and hide the real error.
struct Fetched {
    std::optional<HttpReply> reply;
    std::exception_ptr error;
};

asio::awaitable<Fetched> fetch_caught(Target target) {
    // Built step by step: g++ 12 mishandles a co_await inside a braced initialiser.
    Fetched fetched;
    try {
        HttpReply reply = co_await fetch(std::move(target));
        fetched.reply = std::move(reply);
    } catch (...) {
        fetched.error = std::current_exception();
    }
    co_return fetched;
}

asio::awaitable<HttpReply> fetch_within(Target target, std::chrono::milliseconds limit) {
    using namespace rt;  // the || operator
    asio::steady_timer timer(co_await asio::this_coro::executor, limit);
    auto outcome =
        co_await (fetch_caught(std::move(target)) || timer.async_wait(asio::use_awaitable));
    // Index 1 is the timer's side, meaning the timer finished first.
    if (outcome.index() == 1)
        throw HttpError("request timed out after " + std::to_string(limit.count()) + " ms");
    auto& fetched = std::get<0>(outcome);
    // A fetch that failed before the timer ran out rethrows its own exception here.
    if (fetched.error)
        std::rethrow_exception(fetched.error);
    co_return std::move(*fetched.reply);
}

}  // namespace

rt::Task<HttpReply> http_get(std::string url, std::chrono::milliseconds limit) {
    // This runs before the try, so a bad URL reaches the caller as the HttpError parse_target
    // threw.
    Target target = parse_target(url);
    try {
        co_return co_await asio::co_spawn(
            rt::net_executor(), fetch_within(std::move(target), limit), asio::use_awaitable);
    } catch (const HttpError&) {
        throw;
    } catch (const boost::system::system_error& e) {
        throw HttpError(e.what());
    } catch (const std::exception& e) {
        throw HttpError(e.what());
    }
}

}  // namespace telmor::api
