/*
 * Opens a WebSocket to an agent over a Unix socket, plain TCP or TLS, then runs the connection as
 * two detached coroutines tied to the caller by channels. The writer sends each text queued in the
 * outgoing channel, and the reader decodes each text frame into a ChatEvent for the incoming
 * channel. It queues Connected first and Disconnected when reading ends. WsHandle holds the
 * outgoing channel through a shared Outgoing, and WsEvents holds both channels and a socket closer
 * through a shared State. Releasing the last WsHandle lets the writer finish; releasing the last
 * WsEvents closes both channels and the socket, which ends the reader. While opening, a Deadline
 * closes the socket when the timeout passes so that pending operations fail.
 */
#include "api/ws_connection.hpp"

#include <fmt/format.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <boost/beast/websocket/stream.hpp>
#include <functional>

#include "api/deadline.hpp"
#include "api/limits.hpp"
#include "api/open_connection.hpp"
#include "api/tls.hpp"
#include "api/urls.hpp"
#include "api/ws_frames.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/channel.hpp"
#include "base/runtime/net_runtime.hpp"
#include "base/runtime/run_on.hpp"
#include "base/runtime/tuple_awaitable.hpp"

namespace telmor::api {

namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using local = asio::local::stream_protocol;
using util::fail;
constexpr const char* target = "telmor::api::ws";

using UnixWs = websocket::stream<local::socket>;
using TcpWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Errors from closing are ignored; closing is all that is wanted.
void close_layer(local::socket& s) {
    boost::system::error_code ignored;
    s.close(ignored);
}
void close_layer(beast::tcp_stream& s) {
    s.close();
}

// Holds only a weak pointer, so a pending closer never keeps the stream alive, and it does nothing
// once the stream is gone. Closing the lowest layer also ends a TLS stream above it.
template <typename Stream>
std::function<void()> closer(const std::shared_ptr<Stream>& stream) {
    return [weak = std::weak_ptr<Stream>(stream)] {
        if (auto s = weak.lock())
            close_layer(beast::get_lowest_layer(*s));
    };
}

const char* closed_text = "WebSocket send channel closed";

}  // namespace

struct WsHandle::Outgoing {
    explicit Outgoing(rt::Channel<std::string> ch) : channel(std::move(ch)) {}
    ~Outgoing() { channel.close(); }  // the last handle is gone: the writer drains and ends
    rt::Channel<std::string> channel;
};

struct WsEvents::State {
    State(rt::Channel<ChatEvent> in, rt::Channel<std::string> out, asio::any_io_executor ex,
          std::function<void()> close)
        : incoming(std::move(in)),
          outgoing(std::move(out)),
          strand(std::move(ex)),
          close_socket(std::move(close)) {}
    // Leaving the connection: no reader may stay blocked on a peer nobody listens to.
    ~State() {
        incoming.close();
        outgoing.close();
        // The close is posted to the connection's executor instead of run here, so the socket is
        // only touched where the reader and writer run.
        asio::post(strand, std::move(close_socket));
    }
    rt::Channel<ChatEvent> incoming;
    rt::Channel<std::string> outgoing;
    asio::any_io_executor strand;
    std::function<void()> close_socket;
};

// Builds the two halves of a connection; a friend of both.
struct WsConnector {
    template <typename Stream>
    static rt::Task<void> writer(std::shared_ptr<Stream> ws, rt::Channel<std::string> outgoing) {
        // Ends when the channel yields nothing (closed) or a write fails; after a write error,
        // closing the channel makes later sends fail with `closed_text`.
        for (;;) {
            auto text = co_await outgoing.receive();
            if (!text)
                break;
            // Every queued text is sent as a text frame.
            ws->text(true);
            auto [ec, n] = co_await ws->async_write(asio::buffer(*text), rt::tuple_awaitable);
            (void)n;
            if (ec)
                break;
        }
        outgoing.close();
    }

    template <typename Stream>
    static rt::Task<void> reader(std::shared_ptr<Stream> ws, rt::Channel<ChatEvent> incoming,
                                 bool log_frames) {
        beast::flat_buffer buffer;
        for (;;) {
            // The buffer is emptied after every message, so each read starts with only the next
            // message.
            auto [ec, n] = co_await ws->async_read(buffer, rt::tuple_awaitable);
            (void)n;
            if (ec)
                break;  // a Close frame, a read error or the end of the stream
            // Binary frames carry no events and are dropped.
            if (!ws->got_text()) {
                buffer.consume(buffer.size());
                continue;
            }
            const auto bytes = buffer.cdata();
            const std::string_view text(static_cast<const char*>(bytes.data()), bytes.size());
            std::string error;
            auto message = decode_ws_message(text, &error);
            // Only remote connections log the bad frame; the Unix connection starts with
            // `log_frames` false.
            if (!message) {
                // The frame is dropped; the connection stays.
                if (log_frames) {
                    LOG_WARN(target, "WS: failed to parse message", log::field("error", error),
                             log::field("raw", text));
                }
                buffer.consume(buffer.size());
                continue;
            }
            buffer.consume(buffer.size());
            ChatEvent event = parse_ws_message(std::move(*message));
            // Chunk events are not logged, since a reply can produce many of them.
            if (log_frames && !std::holds_alternative<events::Chunk>(event)) {
                LOG_DEBUG(target, fmt::format("WS event: {}", debug_text(event)));
            }
            // Room in the queue: no suspension (and no hop through the executor) per event.
            if (incoming.try_send(event))
                continue;
            // try_send fails both when the queue is full and when it is closed; only a closed
            // queue ends the reader.
            if (incoming.is_closed())
                break;  // the caller left
            // With a full queue the reader waits here, so reading pauses until the caller takes
            // events.
            const bool queued = co_await incoming.send(std::move(event));
            if (!queued)
                break;
        }
        // Disconnected is offered whatever ended the read; if the caller already closed the queue,
        // the failed send is ignored.
        ChatEvent disconnected = events::Disconnected{};
        (void)co_await incoming.send(std::move(disconnected));
        incoming.close();
    }

    template <typename Stream>
    static WsConnection start(std::shared_ptr<Stream> ws, const asio::any_io_executor& strand,
                              bool log_frames) {
        // A longer frame fails the read with close code 1009 instead of filling memory.
        ws->read_message_max(max_ws_frame_bytes);
        rt::Channel<std::string> outgoing(ws_outgoing_capacity);
        rt::Channel<ChatEvent> incoming(ws_incoming_capacity);
        // Queued before the reader is spawned, so Connected comes before any event read from the
        // peer.
        ChatEvent connected = events::Connected{};
        (void)incoming.try_send(connected);
        rt::spawn_detached_on(strand, writer(ws, outgoing));
        rt::spawn_detached_on(strand, reader(ws, incoming, log_frames));
        // The two coroutines own the stream through their shared pointers; State holds only the
        // weak closer, so dropping WsEvents closes the socket without freeing the stream under
        // them.
        auto state = std::make_shared<WsEvents::State>(incoming, outgoing, strand, closer(ws));
        return WsConnection{WsHandle(std::make_shared<WsHandle::Outgoing>(outgoing)),
                            WsEvents(std::move(state))};
    }

    // A missing handle, or a channel closed by the writer or by State, both give the same "send
    // channel closed" failure; otherwise this waits while the queue is full.
    static rt::Task<Result<void>> put(std::shared_ptr<WsHandle::Outgoing> out, std::string text) {
        // g++ 12 miscompiles co_await inside a short-circuit condition: keep it a statement.
        if (!out)
            co_return fail(closed_text);
        const bool queued = co_await out->channel.send(std::move(text));
        if (!queued)
            co_return fail(closed_text);
        co_return Result<void>{};
    }
};

namespace {

rt::Task<Result<WsConnection>> open_unix(std::string path, std::chrono::milliseconds timeout) {
    auto strand = co_await asio::this_coro::executor;
    LOG_INFO(target, "WS connecting via Unix socket", log::field("path", path));
    auto ws = std::make_shared<UnixWs>(strand);
    Deadline deadline(strand, timeout, closer(ws));
    const std::string cause_if_late = fmt::format("no answer within {} ms", timeout.count());

    // The path must fit sun_path together with its terminating zero byte, hence `>=`.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        co_return fail("Unix WS connect failed: File name too long");
    auto [connect_ec] =
        co_await ws->next_layer().async_connect(local::endpoint(path), rt::tuple_awaitable);
    // When the deadline has fired, its closing of the socket caused the error, so the timeout is
    // reported instead of the OS message.
    if (connect_ec) {
        co_return fail("Unix WS connect failed: " +
                       (deadline.expired() ? cause_if_late : connect_ec.message()));
    }
    // The handshake uses the fixed host "localhost" and the target "/api/ws".
    auto [hs_ec] = co_await ws->async_handshake("localhost", "/api/ws", rt::tuple_awaitable);
    if (hs_ec)
        co_return fail("WS handshake failed: " +
                       (deadline.expired() ? cause_if_late : hs_ec.message()));
    LOG_INFO(target, "WS connected via Unix socket");
    co_return WsConnector::start(std::move(ws), strand, false);
}

// The TCP socket under a WebSocket stream, owned by the stream.
template <typename Ws>
std::shared_ptr<tcp::socket> socket_of(const std::shared_ptr<Ws>& ws) {
    // Uses the aliasing constructor: the pointer points at the socket but shares ownership of the
    // stream, so the socket cannot outlive it.
    return {ws, &beast::get_lowest_layer(*ws).socket()};
}

// Two limits apply: `bound` caps the time spent opening the connection, and the Deadline closes
// the socket once the handshake timeout passes.
rt::Task<Result<WsConnection>> open_remote(std::string url_text, WsConnectOptions options) {
    auto strand = co_await asio::this_coro::executor;
    LOG_INFO(target, "WS connecting", log::field("url", redact_api_key(url_text)));
    const std::string cause_if_late =
        fmt::format("no answer within {} ms", options.handshake_timeout.count());
    auto split = split_url(url_text, "ws", "wss");
    if (!split.parts)
        co_return fail("WebSocket connect failed: " + split.error);
    const UrlParts& url = *split.parts;
    const auto bound =
        OpenTimeBound::until(OpenTimeBound::Clock::now() + options.handshake_timeout);
    // A timeout seen by either limit is reported as "no answer within N ms"; otherwise the
    // underlying cause is kept.
    const auto failed = [&](const Deadline& deadline, const OpenFailure& failure) {
        return fail("WebSocket connect failed: " +
                    (failure.timed_out || deadline.expired() ? cause_if_late : failure.cause));
    };

    if (!url.secure) {
        auto ws = std::make_shared<TcpWs>(strand);
        Deadline deadline(strand, options.handshake_timeout, closer(ws));
        auto opened = co_await open_tcp(socket_of(ws), url.host, url.port, bound);
        if (opened)
            co_return failed(deadline, *opened);
        auto [ec] = co_await ws->async_handshake(url.host_header, url.target, rt::tuple_awaitable);
        if (ec)
            co_return failed(deadline, {ec.message()});
        LOG_INFO(target, "WS connected");
        co_return WsConnector::start(std::move(ws), strand, true);
    }

    // Without a context in the options, the shared client context is used.
    auto tls = options.tls ? options.tls : shared_tls_client_context();
    auto ws = std::make_shared<TlsWs>(strand, *tls);
    Deadline deadline(strand, options.handshake_timeout, closer(ws));
    auto opened = co_await open_tls(ws->next_layer(), socket_of(ws), url.host, url.port, bound);
    if (opened)
        co_return failed(deadline, *opened);
    auto [ec] = co_await ws->async_handshake(url.host_header, url.target, rt::tuple_awaitable);
    if (ec)
        co_return failed(deadline, {ec.message()});
    LOG_INFO(target, "WS connected");
    // The TLS context must outlive the stream that refers to it.
    auto keep = std::shared_ptr<TlsWs>(ws.get(), [ws, tls](TlsWs*) mutable { ws.reset(); });
    co_return WsConnector::start(std::move(keep), strand, true);
}

rt::Task<Result<WsConnection>> open(std::string url, WsConnectOptions options) {
    if (url.starts_with("unix://"))
        co_return co_await open_unix(url.substr(7), options.handshake_timeout);
    co_return co_await open_remote(std::move(url), std::move(options));
}

// An already finished event stream for a WsEvents without state.
rt::Task<std::optional<ChatEvent>> ended() {
    co_return std::nullopt;
}

}  // namespace

rt::Task<Result<WsConnection>> connect(std::string url, WsConnectOptions options) {
    // The whole opening runs on the network executor, so the executor each open function captures,
    // and on which the reader and writer later run, is that one.
    co_return co_await rt::run_on(rt::net_executor(), open(std::move(url), std::move(options)));
}

rt::Task<Result<void>> WsHandle::send_message(std::string session_id, std::string message,
                                              std::string message_id, std::vector<Json> attachments,
                                              std::string request_id) const {
    // The frame is built before queuing; the returned task waits only if the outgoing queue is
    // full.
    return WsConnector::put(
        out_, chat_send_frame(session_id, message, message_id, attachments, request_id));
}

rt::Task<Result<void>> WsHandle::cancel(std::string request_id) const {
    return WsConnector::put(out_, cancel_frame(request_id));
}

rt::Task<Result<void>> WsHandle::ping() const {
    return WsConnector::put(out_, ping_frame());
}

rt::Task<std::optional<ChatEvent>> WsEvents::receive() const {
    // A WsEvents without state, for example default-built, yields nothing at once, as a closed
    // stream would.
    if (!state_)
        return ended();
    return state_->incoming.receive();
}

rt::Task<rt::Channel<ChatEvent>::Receipt> WsEvents::receive_until(
    std::chrono::steady_clock::time_point deadline) const {
    // Without state, the first receipt alternative is returned at once instead of waiting until
    // the deadline.
    if (!state_)
        co_return rt::Channel<ChatEvent>::Receipt(std::in_place_index<0>);
    co_return co_await state_->incoming.receive_until(deadline);
}

std::optional<ChatEvent> WsEvents::try_receive() const {
    // Never waits: nothing is returned when there is no state or no queued event.
    if (!state_)
        return std::nullopt;
    return state_->incoming.try_receive();
}

}  // namespace telmor::api
