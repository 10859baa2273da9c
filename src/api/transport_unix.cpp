#include "api/transport_unix.hpp"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/uio.h>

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
#include "base/runtime/fd_wait.hpp"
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

// The exchange's socket: a plain non-blocking descriptor, read and written where the exchange
// runs, so that only a wait for the agent leaves the awaiting task. A task on the UI thread waits
// on the UI loop itself: the answer wakes that thread directly, with no network thread between
// and no registration with the network runtime's reactor. Elsewhere the descriptor is handed to
// that reactor at the first wait.
struct ExchangeSocket {
    UniqueFd fd;                             // until `reactor` takes it
    std::unique_ptr<rt::UiFdWait> ui;        // waits on the UI loop
    std::shared_ptr<local::socket> reactor;  // or on the network runtime
    int native() const { return reactor ? reactor->native_handle() : fd.get(); }
};

// Beast writes the request through this: a plain send that never waits (and never raises
// SIGPIPE for an agent gone meanwhile).
struct SendStream {
    const ExchangeSocket& socket;

    template <typename Buffers>
    std::size_t write_some(const Buffers& buffers, boost::system::error_code& ec) {
        iovec parts[16];
        std::size_t count = 0;
        for (auto it = asio::buffer_sequence_begin(buffers);
             it != asio::buffer_sequence_end(buffers) && count < std::size(parts); ++it) {
            const asio::const_buffer part(*it);
            if (part.size() == 0)
                continue;
            parts[count++] = {const_cast<void*>(part.data()), part.size()};
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = count;
        const ssize_t sent = ::sendmsg(socket.native(), &message, MSG_NOSIGNAL);
        if (sent < 0) {
            ec.assign(errno == EWOULDBLOCK ? EAGAIN : errno, boost::system::system_category());
            return 0;
        }
        ec = {};
        return static_cast<std::size_t>(sent);
    }
    template <typename Buffers>
    std::size_t write_some(const Buffers& buffers) {
        boost::system::error_code ec;
        const auto n = write_some(buffers, ec);
        if (ec)
            throw boost::system::system_error(ec);
        return n;
    }
};

// A plain receive that never waits; EAGAIN when nothing has arrived.
std::size_t receive(const ExchangeSocket& socket, asio::mutable_buffer into,
                    boost::system::error_code& ec) {
    const ssize_t got = ::recv(socket.native(), into.data(), into.size(), 0);
    if (got < 0) {
        ec.assign(errno == EWOULDBLOCK ? EAGAIN : errno, boost::system::system_category());
        return 0;
    }
    ec = got == 0 ? boost::system::error_code(asio::error::eof) : boost::system::error_code();
    return static_cast<std::size_t>(got);
}

bool would_block(const boost::system::error_code& ec) {
    return ec == boost::system::error_code(EAGAIN, boost::system::system_category());
}

// Waits until the socket is ready for `what`; with an end, at most until then. Only here does an
// exchange wait, so a timer is armed only when there is something to wait for.
rt::Task<Waited> wait_ready(ExchangeSocket& socket, rt::UiLoop::FdEvent what,
                            std::optional<Clock::time_point> end) {
    auto executor = co_await asio::this_coro::executor;
    std::optional<Deadline> deadline;
    if (socket.ui) {
        if (end) {
            // Runs on this task's thread and never after the deadline has gone (see Deadline),
            // which goes before the wait it stops.
            deadline.emplace(rt::net_executor(), executor, *end - Clock::now(),
                             [ui = socket.ui.get()] { ui->stop(); });
        }
        const auto ec = co_await socket.ui->wait(what);
        const bool timed_out = deadline && deadline->expired();
        co_return Waited{timed_out ? boost::system::error_code() : ec, timed_out};
    }
    if (!socket.reactor) {
        boost::system::error_code ec;
        auto reactor = std::make_shared<local::socket>(rt::net_executor());
        reactor->assign(local(), socket.fd.get(), ec);
        if (ec)
            co_return Waited{ec, false};
        (void)socket.fd.release();
        // Asio must know too, or its plain calls would wait for readiness themselves.
        reactor->non_blocking(true, ec);
        socket.reactor = std::move(reactor);
    }
    if (end)
        deadline.emplace(rt::net_executor(), executor, *end - Clock::now(), closes(socket.reactor));
    auto [ec] = co_await socket.reactor->async_wait(what == rt::UiLoop::FdEvent::readable
                                                        ? local::socket::wait_read
                                                        : local::socket::wait_write,
                                                    rt::tuple_awaitable);
    co_return Waited{ec, deadline && deadline->expired()};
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

rt::Task<UnixExchange> exchange(std::string socket_path, UnixRequest request, Bound bound) {
    UnixExchange out{fail(std::string()), false};
    const std::optional<Clock::time_point> send_end = bound.end;
    const std::optional<Clock::time_point> answer_end =
        bound.whole ? std::optional<Clock::time_point>(bound.end) : std::nullopt;

    ExchangeSocket socket;
    boost::system::error_code ec;
    socket.fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socket.fd.valid())
        ec.assign(errno, boost::system::system_category());
    if (!ec) {
        try {
            // A Unix socket connects or fails at once (EAGAIN for a full backlog): nothing may
            // make the awaiting thread wait here.
            const local::endpoint endpoint(socket_path);
            if (::connect(socket.fd.get(), endpoint.data(),
                          static_cast<socklen_t>(endpoint.size())) != 0) {
                ec.assign(errno, boost::system::system_category());
            }
        } catch (const boost::system::system_error& e) {  // a path too long for an address
            ec = e.code();
        }
    }
    if (ec) {
        out.value = fail("Unix connect failed: " + ec.message());
        co_return out;
    }
    socket.ui = rt::UiFdWait::for_task(co_await asio::this_coro::executor, socket.fd.get());

    http::serializer<true, http::string_body> serializer(request);
    SendStream stream{socket};
    while (!serializer.is_done()) {
        http::write_some(stream, serializer, ec);
        if (would_block(ec)) {
            auto waited = co_await wait_ready(socket, rt::UiLoop::FdEvent::writable, send_end);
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
    // No answer can be there the moment the request has gone: the first read waits first.
    bool readable = false;
    while (!parser.is_done()) {
        if (!readable) {
            auto waited = co_await wait_ready(socket, rt::UiLoop::FdEvent::readable, answer_end);
            if (waited.ec || waited.timed_out) {
                failed(cause(waited, bound));
                co_return out;
            }
            readable = true;
        }
        const std::size_t n = receive(socket, buffer.prepare(16 * 1024), ec);
        if (would_block(ec)) {
            readable = false;
            continue;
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
