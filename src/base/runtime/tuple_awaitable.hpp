#pragma once

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace telmor::rt {

// The completion token of every awaited socket step: the error code comes back as a value beside
// the result instead of as an exception, so each step decides what its failure means.
inline constexpr auto tuple_awaitable = boost::asio::as_tuple(boost::asio::use_awaitable);

}  // namespace telmor::rt
