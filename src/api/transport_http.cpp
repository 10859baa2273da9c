/*
 * Sends one HTTP/1.1 request over plain TCP or TLS and returns its answer or the failing stage.
 * HttpClient::send loads the TLS context only for https and runs perform on the network executor.
 * perform builds the request and sets its deadlines, then takes a pooled connection for the origin
 * or opens a new one. It runs exchange on that connection, may retry once on a fresh connection,
 * and hands reusable connections back to the pool. The deadlines close whatever connection
 * InFlight holds at that moment, so any pending read or write ends with an error.
 */
#include "api/transport_http.hpp"

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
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
#include "api/http_pool.hpp"
#include "api/http_reuse.hpp"
#include "api/limits.hpp"
#include "api/open_connection.hpp"
#include "api/tls.hpp"
#include "api/urls.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"
#include "base/runtime/tuple_awaitable.hpp"

namespace telmor::api {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

// The time bounds of one request: over the whole exchange, or only until the request is out.
struct Bounds {
    // From HttpRequest::timeout; it covers connecting, sending and reading the answer.
    std::optional<Deadline> whole;
    std::optional<Deadline> until_sent;  // dropped once the request has been written
    // A deadline acts by closing the connection, so the I/O error it causes says nothing useful;
    // callers check this to report a timeout instead.
    bool expired() const {
        return (whole && whole->expired()) || (until_sent && until_sent->expired());
    }
};

// Any I/O error raised while a bound has expired is reported as "operation timed out", not as the
// error from the closed socket.
HttpFailure failure(HttpStage stage, const boost::system::error_code& ec, const Bounds& bounds) {
    if (bounds.expired())
        return {stage, "operation timed out"};
    return {stage, ec.message()};
}

// A remote agent that vanishes (its host gone, the network cut) sends no end of the connection;
// the kernel's keep-alive probes find it out, so an answer awaited without a time limit still
// ends: after about a minute of silence from a dead peer.
void keep_probing(tcp::socket& socket) {
    boost::system::error_code ignored;
    socket.set_option(asio::socket_base::keep_alive(true), ignored);
    const int fd = socket.native_handle();
    // 30 s idle, then 3 probes 10 s apart: an unanswered peer is declared dead about 60 s after
    // its last traffic.
    const int idle_s = 30;
    const int interval_s = 10;
    const int probes = 3;
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle_s, sizeof idle_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval_s, sizeof interval_s);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
}

// What the deadline closes: the connection the request is waiting on now. (The opening's own
// bound, which ends with the deadline, cancels a name look-up.)
struct InFlight {
    // Set before any I/O on a connection and reset right after the exchange, so a late deadline
    // never closes a connection already back in the pool.
    std::shared_ptr<HttpConnection> connection;
};

struct ExchangeResult {
    HttpOutcome outcome;
    bool sent = false;      // the whole request had been written: the server may have read it
    bool reusable = false;  // the connection may serve another request
};

template <typename Stream>
rt::Task<ExchangeResult> exchange(Stream& stream, const http::request<http::string_body>& req,
                                  bool read_body, std::size_t body_limit, Bounds& bounds) {
    // A placeholder outcome; every return path below overwrites it.
    ExchangeResult result{HttpFailure{HttpStage::Send, {}}};
    auto [write_ec, w] = co_await http::async_write(stream, req, rt::tuple_awaitable);
    (void)w;
    if (write_ec) {
        result.outcome = failure(HttpStage::Send, write_ec, bounds);
        co_return result;
    }
    result.sent = true;
    // From here on, only `whole` can cut the exchange short, so the answer may take as long as the
    // server needs.
    bounds.until_sent.reset();
    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    // A body larger than this makes the body read fail, and the failure is reported as the Body
    // stage.
    parser.body_limit(body_limit);
    auto [head_ec, h] =
        co_await http::async_read_header(stream, buffer, parser, rt::tuple_awaitable);
    (void)h;
    if (head_ec) {
        // A failure before the head arrives counts as Send, like a request that never got an
        // answer.
        result.outcome = failure(HttpStage::Send, head_ec, bounds);
        co_return result;
    }
    // Taken when the head arrives, before any body is read.
    const auto head_at = std::chrono::steady_clock::now();
    const bool server_keeps = server_keeps_connection(
        parser.get().version(), std::string_view(parser.get()[http::field::connection]));
    if (!read_body) {
        result.outcome = HttpResponse{parser.get().result_int(), {}, head_at};
        co_return result;  // the unread body makes the connection unusable
    }
    auto [body_ec, b] = co_await http::async_read(stream, buffer, parser, rt::tuple_awaitable);
    (void)b;
    if (body_ec) {
        result.outcome = failure(HttpStage::Body, body_ec, bounds);
        co_return result;
    }
    // Bytes beyond the answer would be read as the next one's: such a connection is not kept.
    result.reusable = buffer.size() == 0 && may_reuse({true, !parser.need_eof(), server_keeps});
    result.outcome =
        HttpResponse{parser.get().result_int(), std::move(parser.get().body()), head_at};
    co_return result;
}

// A new connection to the URL's host (TLS set up for https); the failure is of the Connect stage.
rt::Task<std::optional<HttpFailure>> open_connection(InFlight& flight, const UrlParts& url,
                                                     ssl::context* tls, const Bounds& bounds,
                                                     OpenTimeBound bound) {
    // Stored in `flight` before connecting, so the deadline can also close a connection that is
    // still in its TCP or TLS handshake.
    auto conn = std::make_shared<HttpConnection>(rt::net_executor());
    flight.connection = conn;
    // An aliasing pointer: it points at the socket but owns `conn`, so the connection stays alive
    // while open_tcp holds it.
    const std::shared_ptr<tcp::socket> socket(conn, &conn->socket);
    auto failed = co_await open_tcp(socket, url.host, url.port, bound);
    if (!failed) {
        boost::system::error_code ignored;
        conn->socket.set_option(tcp::no_delay(true), ignored);
        keep_probing(conn->socket);
        if (!url.secure)
            co_return std::nullopt;
        if (!tls)
            co_return HttpFailure{HttpStage::Connect, "no TLS context"};
        // The TLS stream wraps the same socket that the deadline closes through `conn`.
        conn->tls_stream.emplace(conn->socket, *tls);
        failed = co_await start_tls(*conn->tls_stream, socket, url.host, bound);
    }
    if (!failed)
        co_return std::nullopt;
    if (failed->timed_out || bounds.expired())
        co_return HttpFailure{HttpStage::Connect, "operation timed out"};
    co_return HttpFailure{HttpStage::Connect, failed->cause};
}

rt::Task<HttpOutcome> perform(HttpRequest request, std::shared_ptr<ssl::context> tls,
                              std::shared_ptr<ConnectionPool> pool) {
    auto executor = co_await asio::this_coro::executor;
    auto split = split_url(request.url, "http", "https");
    // A malformed URL fails before any connection is touched.
    if (!split.parts)
        co_return HttpFailure{HttpStage::Send, split.error};
    const UrlParts& url = *split.parts;

    http::request<http::string_body> req{request.post ? http::verb::post : http::verb::get,
                                         url.target, 11};
    req.set(http::field::host, url.host_header);
    if (request.json_body)
        req.set(http::field::content_type, "application/json");
    if (request.bearer) {
        // A CR, LF or NUL in the token would split or cut the header line, so such a token is
        // refused.
        if (request.bearer->find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos) {
            co_return HttpFailure{HttpStage::Send, "invalid HTTP header value"};
        }
        req.set(http::field::authorization, "Bearer " + *request.bearer);
    }
    if (request.json_body)
        req.body() = std::move(*request.json_body);
    // Sets Content-Length; a POST with no body gets a length of 0.
    if (request.post || request.json_body)
        req.prepare_payload();

    auto flight = std::make_shared<InFlight>();
    // Holds only a weak pointer, so a timer firing after perform has finished finds nothing and
    // closes nothing.
    const auto close_flight = [weak = std::weak_ptr<InFlight>(flight)] {
        if (auto f = weak.lock(); f && f->connection)
            f->connection->close();
    };
    Bounds bounds;
    auto bound = OpenTimeBound::none();
    // `timeout` wins over `send_timeout`. With a 5 s timeout, connecting and the whole exchange
    // both end at now + 5 s.
    if (request.timeout) {
        bound = OpenTimeBound::until(OpenTimeBound::Clock::now() + *request.timeout);
        bounds.whole.emplace(executor, *request.timeout, close_flight);
    } else if (request.send_timeout) {
        bound = OpenTimeBound::until(OpenTimeBound::Clock::now() + *request.send_timeout);
        bounds.until_sent.emplace(executor, *request.send_timeout, close_flight);
    }
    const std::size_t body_limit = request.body_limit.value_or(max_answer_bytes);
    const std::string origin = origin_key(url);

    // At most two rounds: only the first round can `continue`, and the second round always
    // returns.
    for (bool first_round = true;; first_round = false) {
        std::shared_ptr<HttpConnection> conn;
        // Only the first round uses the pool; a retry always opens a fresh connection.
        if (first_round)
            conn = pool->take(origin);
        const bool reused = conn != nullptr;
        if (conn) {
            flight->connection = conn;
        } else {
            auto opened = co_await open_connection(*flight, url, tls.get(), bounds, bound);
            if (opened)
                co_return std::move(*opened);
            // open_connection left the new connection in `flight`.
            conn = flight->connection;
        }
        ExchangeResult result;
        if (url.secure) {
            result =
                co_await exchange(*conn->tls_stream, req, request.read_body, body_limit, bounds);
        } else {
            result = co_await exchange(conn->socket, req, request.read_body, body_limit, bounds);
        }
        // Done before the connection can go back to the pool, so the deadline no longer reaches
        // it.
        flight->connection.reset();
        const auto* failed = std::get_if<HttpFailure>(&result.outcome);
        // A retry happens only on the first round, before any deadline has passed, and when
        // retry_on_fresh_connection accepts the reused and sent flags.
        if (failed && first_round && !bounds.expired() &&
            retry_on_fresh_connection(reused, result.sent)) {
            continue;
        }
        // Failed, unusable or late connections are dropped here instead of going back to the pool.
        if (!failed && result.reusable && !bounds.expired())
            pool->give_back(origin, std::move(conn));
        co_return std::move(result.outcome);
    }
}

}  // namespace

HttpClient::HttpClient() : pool_(std::make_shared<ConnectionPool>()) {}

HttpClient::~HttpClient() = default;

std::shared_ptr<ssl::context> HttpClient::tls() {
    // call_once builds the context a single time, even when several threads send at once.
    std::call_once(tls_once_, [this] { tls_ = make_tls_client_context(); });
    return tls_;
}

rt::Task<HttpOutcome> HttpClient::send(HttpRequest request) {
    // Only https needs the trust store; plain requests never load it.
    auto context = request.url.starts_with("https:") ? tls() : nullptr;
    // perform and all of its socket work run on the network executor; the pool is shared, so
    // requests in flight keep it alive.
    co_return co_await rt::run_on(rt::net_executor(),
                                  perform(std::move(request), std::move(context), pool_));
}

}  // namespace telmor::api
