#pragma once

#include <boost/asio/thread_pool.hpp>
#include <type_traits>

#include "base/runtime/run_on.hpp"

namespace telmor::rt {

// The pool for work that would block (file reads, process waits, DNS): never the UI thread.
asio::thread_pool& blocking_pool();

namespace detail {
template <typename R, typename F>
Task<R> call(F fn) {
    co_return fn();
}
}  // namespace detail

// Runs `fn` on the blocking pool and resumes the caller on its own executor with the result
// (or the exception `fn` threw).
// Pass a named callable: g++ 12 destroys an aggregate or lambda temporary twice when it is
// created inside a co_await expression (see task.hpp).
template <typename F, typename R = std::invoke_result_t<F&>>
Task<R> run_blocking(F fn) {
    Task<R> work = detail::call<R>(std::move(fn));
    co_return co_await run_on(blocking_pool().get_executor(), std::move(work));
}

}  // namespace telmor::rt
