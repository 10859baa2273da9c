#include "api/transport_unix.hpp"

#include <fmt/format.h>
#include <sys/socket.h>

#include <cerrno>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/serializer.hpp>
#include <boost/beast/http/write.hpp>
#include <memory>
#include <utility>

#include "api/deadline.hpp"
#include "api/limits.hpp"
#include "base/json_read.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/tuple_awaitable.hpp"
#include "base/unique_fd.hpp"

namespace telmor::api {

namespace {

namespace beast = boost::beast;
using util::fail;
using local = asio::local::stream_protocol;
using Clock = std::chrono::steady_clock;

bool header_safe(const std::string& value) {
    return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos;
}

// How long an exchange may wait, and for what.
struct Bound {
    std::chrono::milliseconds limit;
    Clock::time_point end;
    bool whole;  // false: only until the request has been written
};

struct Waited {
    boost::system::error_code ec;
    bool timed_out = false;
};

// Waits until the socket is ready for `what`; with an end, at most until then. Only here does an
// exchange wait: the socket's calls themselves never block, so a timer is armed only when there
// is something to wait for.
rt::Task<Waited> wait_ready(std::shared_ptr<local::socket> socket, local::socket::wait_type what,
                            std::optional<Clock::time_point> end) {
    std::optional<Deadline> deadline;
    if (end) {
        auto executor = co_await asio::this_coro::executor;
        deadline.emplace(rt::net_executor(), executor, *end - Clock::now(), closes(socket));
    }
    auto [ec] = co_await socket->async_wait(what, rt::tuple_awaitable);
    co_return Waited{ec, deadline && deadline->expired()};
}

// Reads what arrives next; with an end, waits at most until then. The read is done where the
// socket's readiness is reported, so a readiness with nothing to read (an edge reported late, or
// twice) costs the awaiting task nothing: it resumes only with data, the end or a failure.
rt::Task<std::pair<Waited, std::size_t>> read_waiting(std::shared_ptr<local::socket> socket,
                                                      asio::mutable_buffer into,
                                                      std::optional<Clock::time_point> end) {
    std::optional<Deadline> deadline;
    if (end) {
        auto executor = co_await asio::this_coro::executor;
        deadline.emplace(rt::net_executor(), executor, *end - Clock::now(), closes(socket));
    }
    auto [ec, n] = co_await socket->async_read_some(into, rt::tuple_awaitable);
    co_return std::pair(Waited{ec, deadline && deadline->expired()}, n);
}

std::string cause(const Waited& waited, const Bound& bound) {
    if (waited.timed_out)
        return fmt::format("no answer within {} ms", bound.limit.count());
    return waited.ec.message();
}

// Feeds what has arrived to the parser. An error other than "need more" ends the exchange.
boost::system::error_code parse_buffered(beast::flat_buffer& buffer,
                                         http::response_parser<http::string_body>& parser) {
    boost::system::error_code ec;
    while (buffer.size() > 0 && !parser.is_done()) {
        const std::size_t used = parser.put(buffer.data(), ec);
        buffer.consume(used);
        if (ec == http::error::need_more)
            return {};
        if (ec)
            return ec;
        if (used == 0)
            break;
    }
    return {};
}

// The exchange runs in the awaiting task: the socket belongs to the network runtime's reactor,
// but its calls are made here without blocking, and only a wait for the agent leaves the task.
// A connect to a Unix socket and a short request never wait at all.
rt::Task<UnixExchange> exchange(std::string socket_path, UnixRequest request, Bound bound) {
    UnixExchange out{fail(std::string()), false};
    const std::optional<Clock::time_point> send_end = bound.end;
    const std::optional<Clock::time_point> answer_end =
        bound.whole ? std::optional<Clock::time_point>(bound.end) : std::nullopt;

    // The socket is connected before the reactor learns of it: a socket registered unconnected
    // reports a hang-up at once, which would wake a network thread for nothing on every call.
    auto socket = std::make_shared<local::socket>(rt::net_executor());
    boost::system::error_code ec;
    {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid())
            ec.assign(errno, boost::system::system_category());
        if (!ec) {
            try {
                // The plain call: a Unix socket connects or fails at once (EAGAIN for a full
                // backlog), and nothing may make the awaiting thread wait here.
                const local::endpoint endpoint(socket_path);
                if (::connect(fd.get(), endpoint.data(), static_cast<socklen_t>(endpoint.size())) !=
                    0) {
                    ec.assign(errno, boost::system::system_category());
                }
            } catch (const boost::system::system_error& e) {  // a path too long for an address
                ec = e.code();
            }
        }
        if (!ec) {
            socket->assign(local(), fd.get(), ec);
            if (!ec) {
                (void)fd.release();
                // Asio must know too, or its plain calls would wait for readiness themselves.
                socket->non_blocking(true, ec);
            }
        }
    }
    if (ec) {
        out.value = fail("Unix connect failed: " + ec.message());
        co_return out;
    }

    http::serializer<true, http::string_body> serializer(request);
    while (!serializer.is_done()) {
        http::write_some(*socket, serializer, ec);
        if (ec == asio::error::would_block) {
            auto waited = co_await wait_ready(socket, local::socket::wait_write, send_end);
            if (waited.ec || waited.timed_out) {
                out.value = fail("Send failed: " + cause(waited, bound));
                co_return out;
            }
            continue;
        }
        if (ec) {
            out.value = fail("Send failed: " + ec.message());
            co_return out;
        }
    }
    out.sent = true;

    beast::flat_buffer buffer;
    http::response_parser<http::string_body> parser;
    parser.body_limit(max_answer_bytes);
    parser.eager(true);
    // The step a failure belongs to: the head ("Send failed", as the agent's silence is) or the
    // body.
    const auto failed = [&](const std::string& why) {
        out.value = fail((parser.is_header_done() ? "Read body: " : "Send failed: ") + why);
    };
    while (!parser.is_done()) {
        std::size_t n = socket->read_some(buffer.prepare(16 * 1024), ec);
        if (ec == asio::error::would_block) {
            auto [waited, got] =
                co_await read_waiting(socket, buffer.prepare(16 * 1024), answer_end);
            if (waited.timed_out || (waited.ec && waited.ec != asio::error::eof)) {
                failed(cause(waited, bound));
                co_return out;
            }
            ec = waited.ec;
            n = got;
        }
        if (ec == asio::error::eof) {
            if (!parser.got_some()) {
                failed(boost::system::error_code(http::error::end_of_stream).message());
                co_return out;
            }
            parser.put_eof(ec);
            if (ec) {
                failed(ec.message());
                co_return out;
            }
            break;
        }
        if (ec) {
            failed(ec.message());
            co_return out;
        }
        buffer.commit(n);
        ec = parse_buffered(buffer, parser);
        if (ec) {
            failed(ec.message());
            co_return out;
        }
    }

    auto read = read_json(parser.get().body());
    if (!read.value)
        out.value = fail("Parse response: " + read.error);
    else
        out.value = std::move(*read.value);
    co_return out;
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
    const Bound bound{timeout, Clock::now() + timeout, true};
    auto done = co_await exchange(std::move(socket_path), make_unix_get(path), bound);
    co_return std::move(done.value);
}

rt::Task<UnixExchange> unix_post_json(std::string socket_path, std::string path, std::string body,
                                      std::optional<std::string> bearer,
                                      std::chrono::milliseconds send_timeout) {
    auto request = make_unix_post(path, std::move(body), bearer);
    if (!request)
        co_return UnixExchange{fail(std::move(request).error()), false};
    const Bound bound{send_timeout, Clock::now() + send_timeout, false};
    co_return co_await exchange(std::move(socket_path), std::move(*request), bound);
}

}  // namespace telmor::api
