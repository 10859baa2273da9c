#pragma once

#include <openssl/ssl.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/host_name_verification.hpp>
#include <boost/asio/ssl/stream_base.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "api/deadline.hpp"
#include "base/runtime/task.hpp"
#include "base/runtime/tuple_awaitable.hpp"

// The one way the client opens a TCP connection, and TLS over it, to a remote host: HTTP, the
// chat WebSocket and the release download all come through here, so the checks that make TLS
// worth having (the server name sent, the certificate's trust and name, a bound on how long the
// peer may stall) cannot differ between them.
namespace telmor::api {

// How long opening a connection may take, asked afresh as each step (name look-up, TCP
// connect, TLS handshake) begins. A step that outlives it has its socket closed and its
// look-up cancelled, so it fails, and the opening reports that it timed out.
class OpenTimeBound {
  public:
    using Clock = std::chrono::steady_clock;

    static OpenTimeBound none() { return {}; }
    // One limit over the whole opening, usually the end of a caller's own deadline.
    static OpenTimeBound until(Clock::time_point end) {
        OpenTimeBound bound;
        bound.end_ = end;
        return bound;
    }
    // A fresh limit for each step: no step may stall this long.
    static OpenTimeBound per_step(std::chrono::milliseconds limit) {
        OpenTimeBound bound;
        bound.per_step_ = limit;
        return bound;
    }

    // When a step that begins at `now` must have ended; none = unbounded.
    std::optional<Clock::time_point> step_end(Clock::time_point now) const {
        if (per_step_)
            return now + *per_step_;
        return end_;
    }

  private:
    std::optional<Clock::time_point> end_;
    std::optional<std::chrono::milliseconds> per_step_;
};

// Why an opening failed. Each caller words it in its own error text.
struct OpenFailure {
    std::string cause;       // the failed step's own error text
    bool timed_out = false;  // the time bound had passed: `cause` is only its consequence
};

// None: the connection is open.
using OpenOutcome = std::optional<OpenFailure>;

// Resolves `host` and connects `socket` to the first of its addresses that answers.
rt::Task<OpenOutcome> open_tcp(std::shared_ptr<asio::ip::tcp::socket> socket, std::string host,
                               std::string port, OpenTimeBound bound);

namespace detail {

// The time bound of one step: closes the socket and cancels the look-up when the step outlives
// it. Holds both weakly, as a Deadline must.
class StepGuard {
  public:
    StepGuard(const asio::any_io_executor& executor, const OpenTimeBound& bound,
              const std::shared_ptr<asio::ip::tcp::socket>& socket,
              const std::shared_ptr<asio::ip::tcp::resolver>& resolver = nullptr);
    bool expired() const { return deadline_ && deadline_->expired(); }

  private:
    std::optional<Deadline> deadline_;
};

// The outcome of a step that ended with `ec`; even a success fails once the bound has passed,
// since the guard has closed the socket by then.
OpenOutcome step_outcome(const boost::system::error_code& ec, const StepGuard& guard);

}  // namespace detail

// Over a connected `socket`: sends `host` as the server name (SNI), accepts only a certificate
// that the stream's context trusts and that names `host`, and runs the client handshake.
// `TlsStream` is an Asio or Beast SSL stream whose lowest layer is `socket`.
template <typename TlsStream>
rt::Task<OpenOutcome> start_tls(TlsStream& tls, std::shared_ptr<asio::ip::tcp::socket> socket,
                                std::string host, OpenTimeBound bound) {
    if (!SSL_set_tlsext_host_name(tls.native_handle(), host.c_str()))
        co_return OpenFailure{"cannot set the TLS server name"};
    tls.set_verify_callback(asio::ssl::host_name_verification(host));
    detail::StepGuard guard(co_await asio::this_coro::executor, bound, socket);
    auto [ec] = co_await tls.async_handshake(asio::ssl::stream_base::client, rt::tuple_awaitable);
    co_return detail::step_outcome(ec, guard);
}

// The whole opening of an https or wss connection: open_tcp, then start_tls.
template <typename TlsStream>
rt::Task<OpenOutcome> open_tls(TlsStream& tls, std::shared_ptr<asio::ip::tcp::socket> socket,
                               std::string host, std::string port, OpenTimeBound bound) {
    auto failed = co_await open_tcp(socket, host, port, bound);
    if (failed)
        co_return failed;
    co_return co_await start_tls(tls, std::move(socket), std::move(host), bound);
}

}  // namespace telmor::api
