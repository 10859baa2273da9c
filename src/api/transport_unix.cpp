#include "api/transport_unix.hpp"

#include <fmt/format.h>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>

#include "api/deadline.hpp"
#include "api/limits.hpp"
#include "base/json_read.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"

namespace telmor::api {

namespace {

namespace beast = boost::beast;
using util::fail;
using local = asio::local::stream_protocol;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

bool header_safe(const std::string& value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

std::string failure_cause(const boost::system::error_code& ec, const Deadline& deadline,
                          std::chrono::milliseconds timeout) {
    if (deadline.expired())
        return fmt::format("no answer within {} ms", timeout.count());
    return ec.message();
}

// Runs on its own strand of the network runtime, so the deadline's close never races the
// socket's operations.
rt::Task<Result<Json>> exchange(std::string socket_path, UnixRequest request,
                                std::chrono::milliseconds timeout) {
    auto executor = co_await asio::this_coro::executor;
    auto socket = std::make_shared<local::socket>(executor);
    Deadline deadline(executor, timeout, closes(socket));

    auto [connect_ec] =
        co_await socket->async_connect(local::endpoint(socket_path), tuple_awaitable);
    if (connect_ec)
        co_return fail("Unix connect failed: " + failure_cause(connect_ec, deadline, timeout));

    auto [write_ec, written] = co_await http::async_write(*socket, request, tuple_awaitable);
    (void)written;
    if (write_ec)
        co_return fail("Send failed: " + failure_cause(write_ec, deadline, timeout));

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(max_answer_bytes);
    auto [head_ec, head_n] =
        co_await http::async_read_header(*socket, buffer, parser, tuple_awaitable);
    (void)head_n;
    if (head_ec)
        co_return fail("Send failed: " + failure_cause(head_ec, deadline, timeout));

    auto [body_ec, body_n] = co_await http::async_read(*socket, buffer, parser, tuple_awaitable);
    (void)body_n;
    if (body_ec)
        co_return fail("Read body: " + failure_cause(body_ec, deadline, timeout));

    auto read = read_json(parser.get().body());
    if (!read.value)
        co_return fail("Parse response: " + read.error);
    co_return std::move(*read.value);
}

rt::Task<Result<Json>> run_exchange(std::string socket_path, UnixRequest request,
                                    std::chrono::milliseconds timeout) {
    co_return co_await rt::run_on(rt::net_executor(),
                                  exchange(std::move(socket_path), std::move(request), timeout));
}

}  // namespace

UnixRequest make_unix_get(const std::string& path) {
    UnixRequest req{http::verb::get, path, 11};
    req.set(http::field::host, "localhost");
    return req;
}

Result<UnixRequest> make_unix_post(const std::string& path, std::string body,
                                   const std::optional<std::string>& bearer) {
    UnixRequest req{http::verb::post, path, 11};
    req.set(http::field::content_type, "application/json");
    req.set(http::field::host, "localhost");
    if (bearer) {
        if (!header_safe(*bearer))
            return fail("Build request: invalid HTTP header value");
        req.set(http::field::authorization, "Bearer " + *bearer);
    }
    req.body() = std::move(body);
    req.prepare_payload();
    return req;
}

rt::Task<Result<Json>> unix_get_json(std::string socket_path, std::string path,
                                     std::chrono::milliseconds timeout) {
    co_return co_await run_exchange(std::move(socket_path), make_unix_get(path), timeout);
}

rt::Task<Result<Json>> unix_post_json(std::string socket_path, std::string path, Json body,
                                      std::optional<std::string> bearer,
                                      std::chrono::milliseconds timeout) {
    std::string bytes;
    try {
        bytes = to_compact(body);
    } catch (const Json::exception& e) {
        co_return fail(std::string("Serialize: ") + e.what());
    }
    auto request = make_unix_post(path, std::move(bytes), bearer);
    if (!request)
        co_return fail(std::move(request).error());
    co_return co_await run_exchange(std::move(socket_path), std::move(*request), timeout);
}

}  // namespace telmor::api
