#pragma once

// Selection over several awaitables: `co_await (a || b)` finishes with the first to complete and
// cancels the others; `co_await (a && b)` waits for both.
#include <boost/asio/experimental/awaitable_operators.hpp>

namespace telmor::rt {
using namespace boost::asio::experimental::awaitable_operators;
}  // namespace telmor::rt
