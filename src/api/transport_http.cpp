#include "api/transport_http.hpp"

#include <fmt/format.h>
#include <openssl/ssl.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include "api/deadline.hpp"
#include "api/limits.hpp"
#include "api/tls.hpp"
#include "api/urls.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"

namespace telmor::api {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

struct Connection {
    explicit Connection(const asio::any_io_executor& ex) : socket(ex) {}
    tcp::socket socket;
    std::optional<ssl::stream<tcp::socket&>> tls_stream;  // https only
    void close() {
        boost::system::error_code ignored;
        socket.close(ignored);
    }
};

HttpFailure failure(HttpStage stage, const boost::system::error_code& ec,
                    const Deadline* deadline) {
    if (deadline && deadline->expired())
        return {stage, "operation timed out"};
    return {stage, ec.message()};
}

template <typename Stream>
rt::Task<HttpOutcome> exchange(Stream& stream, const http::request<http::string_body>& req,
                               const Deadline* deadline) {
    auto [write_ec, w] = co_await http::async_write(stream, req, tuple_awaitable);
    (void)w;
    if (write_ec)
        co_return failure(HttpStage::Send, write_ec, deadline);
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(max_answer_bytes);
    auto [head_ec, h] = co_await http::async_read_header(stream, buffer, parser, tuple_awaitable);
    (void)h;
    if (head_ec)
        co_return failure(HttpStage::Send, head_ec, deadline);
    auto [body_ec, b] = co_await http::async_read(stream, buffer, parser, tuple_awaitable);
    (void)b;
    if (body_ec)
        co_return failure(HttpStage::Body, body_ec, deadline);
    co_return HttpResponse{parser.get().result_int(), std::move(parser.get().body())};
}

rt::Task<HttpOutcome> perform(HttpRequest request, std::shared_ptr<ssl::context> tls) {
    auto executor = co_await asio::this_coro::executor;
    auto split = split_url(request.url, "http", "https");
    if (!split.parts)
        co_return HttpFailure{HttpStage::Send, split.error};
    const UrlParts& url = *split.parts;

    http::request<http::string_body> req{request.post ? http::verb::post : http::verb::get,
                                         url.target, 11};
    req.set(http::field::host, url.host_header);
    if (request.json_body)
        req.set(http::field::content_type, "application/json");
    if (request.bearer) {
        if (request.bearer->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            co_return HttpFailure{HttpStage::Send, "invalid HTTP header value"};
        }
        req.set(http::field::authorization, "Bearer " + *request.bearer);
    }
    if (request.json_body)
        req.body() = std::move(*request.json_body);
    if (request.post || request.json_body)
        req.prepare_payload();

    auto conn = std::make_shared<Connection>(executor);
    std::optional<Deadline> deadline;
    if (request.timeout) {
        deadline.emplace(executor, *request.timeout, [weak = std::weak_ptr<Connection>(conn)] {
            if (auto c = weak.lock())
                c->close();
        });
    }
    const Deadline* dl = deadline ? &*deadline : nullptr;

    tcp::resolver resolver(executor);
    auto [resolve_ec, endpoints] =
        co_await resolver.async_resolve(url.host, url.port, tuple_awaitable);
    if (resolve_ec)
        co_return failure(HttpStage::Connect, resolve_ec, dl);
    if (dl && dl->expired())
        co_return HttpFailure{HttpStage::Connect, "operation timed out"};
    auto [connect_ec, ep] = co_await asio::async_connect(conn->socket, endpoints, tuple_awaitable);
    (void)ep;
    if (connect_ec)
        co_return failure(HttpStage::Connect, connect_ec, dl);

    if (!url.secure)
        co_return co_await exchange(conn->socket, req, dl);

    if (!tls)
        co_return HttpFailure{HttpStage::Connect, "no TLS context"};
    conn->tls_stream.emplace(conn->socket, *tls);
    if (!SSL_set_tlsext_host_name(conn->tls_stream->native_handle(), url.host.c_str())) {
        co_return HttpFailure{HttpStage::Connect, "cannot set the TLS server name"};
    }
    conn->tls_stream->set_verify_callback(ssl::host_name_verification(url.host));
    auto [tls_ec] =
        co_await conn->tls_stream->async_handshake(ssl::stream_base::client, tuple_awaitable);
    if (tls_ec)
        co_return failure(HttpStage::Connect, tls_ec, dl);
    co_return co_await exchange(*conn->tls_stream, req, dl);
}

}  // namespace

HttpClient::HttpClient() = default;

std::shared_ptr<ssl::context> HttpClient::tls() {
    std::call_once(tls_once_, [this] { tls_ = make_tls_client_context(); });
    return tls_;
}

rt::Task<HttpOutcome> HttpClient::send(HttpRequest request) {
    // Only https needs the trust store; plain requests never load it.
    auto context = request.url.starts_with("https:") ? tls() : nullptr;
    co_return co_await rt::run_on(rt::net_executor(),
                                  perform(std::move(request), std::move(context)));
}

}  // namespace telmor::api
