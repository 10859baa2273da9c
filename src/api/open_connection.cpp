/*
 * Bounds each step of opening a TCP connection: open_tcp resolves the host under one StepGuard,
 * drops it, then connects under a second. Each guard asks the OpenTimeBound for its step's end as
 * the step begins, and step_outcome turns the step's error code and the guard's state into an
 * OpenOutcome.
 */
#include "api/open_connection.hpp"

#include <boost/asio/connect.hpp>

#include "base/runtime/tuple_awaitable.hpp"

namespace telmor::api {

namespace detail {

StepGuard::StepGuard(const asio::any_io_executor& executor, const OpenTimeBound& bound,
                     const std::shared_ptr<asio::ip::tcp::socket>& socket,
                     const std::shared_ptr<asio::ip::tcp::resolver>& resolver) {
    const auto now = OpenTimeBound::Clock::now();
    const auto end = bound.step_end(now);
    // No end means an unbounded step: no deadline is armed and expired() stays false.
    if (!end)
        return;
    // The weak captures keep neither object alive; cancelling the look-up and closing the socket
    // make the awaited operation end with an error.
    deadline_.emplace(executor, *end - now,
                      [socket = std::weak_ptr(socket), resolver = std::weak_ptr(resolver)] {
                          if (auto r = resolver.lock())
                              r->cancel();
                          if (auto s = socket.lock()) {
                              boost::system::error_code ignored;
                              s->close(ignored);
                          }
                      });
}

OpenOutcome step_outcome(const boost::system::error_code& ec, const StepGuard& guard) {
    // A step that succeeded just as the bound passed still fails as timed out, with a generic
    // cause.
    if (guard.expired())
        return OpenFailure{ec ? ec.message() : "the time bound passed", true};
    if (ec)
        return OpenFailure{ec.message()};
    return std::nullopt;
}

}  // namespace detail

rt::Task<OpenOutcome> open_tcp(std::shared_ptr<asio::ip::tcp::socket> socket, std::string host,
                               std::string port, OpenTimeBound bound) {
    auto executor = co_await asio::this_coro::executor;
    auto resolver = std::make_shared<asio::ip::tcp::resolver>(executor);
    asio::ip::tcp::resolver::results_type endpoints;
    {
        // Scoped so this deadline is gone before the connect: per_step gives each step a fresh
        // limit, until() one shared end.
        detail::StepGuard guard(executor, bound, socket, resolver);
        auto [ec, found] = co_await resolver->async_resolve(host, port, rt::tuple_awaitable);
        if (auto failed = detail::step_outcome(ec, guard))
            co_return failed;
        endpoints = std::move(found);
    }
    detail::StepGuard guard(executor, bound, socket);
    auto [ec, endpoint] = co_await asio::async_connect(*socket, endpoints, rt::tuple_awaitable);
    (void)endpoint;
    co_return detail::step_outcome(ec, guard);
}

}  // namespace telmor::api
