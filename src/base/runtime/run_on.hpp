#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <exception>
#include <memory>
#include <type_traits>
#include <variant>

#include "base/runtime/task.hpp"

namespace telmor::rt {

namespace detail {

struct Nothing {};
template <typename T>
using ValueOf = std::conditional_t<std::is_void_v<T>, Nothing, T>;
// What a call brings back: nothing yet, its value, or the exception it ended with.
template <typename T>
using Outcome = std::variant<std::monostate, ValueOf<T>, std::exception_ptr>;

// Shared by the caller's wait and the callee. The callee's cancellation signal lives here, and
// the caller reaches it only through a copy of this pointer posted to the callee's strand: a
// cancel can never land in freed memory, however late it runs.
struct CallState {
    explicit CallState(asio::any_io_executor s) : strand(std::move(s)) {}
    asio::any_io_executor strand;
    asio::cancellation_signal signal;  // the strand only
    bool cancel_requested = false;     // the strand only
};

template <typename T>
Task<Outcome<T>> callee(Task<T> task) {
    Outcome<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            out.template emplace<1>();
        } else {
            T value = co_await std::move(task);
            out.template emplace<1>(std::move(value));
        }
    } catch (...) {
        out.template emplace<2>(std::current_exception());
    }
    // The spawn machinery awaits once more after this body; a cancel must not throw there.
    co_await asio::this_coro::throw_if_cancelled(false);
    co_return out;
}

template <typename T>
struct StartCall {
    std::shared_ptr<CallState> state;

    template <typename Handler>
    void operator()(Handler handler, Task<T> task) const {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
            slot.assign([state = state](asio::cancellation_type type) {
                asio::post(state->strand, [state, type] {
                    state->cancel_requested = true;
                    state->signal.emit(type);
                });
            });
        }
        // Started from the strand itself, so a cancel (also run there) can only meet the callee
        // while it waits, never between the machinery's steps.
        asio::dispatch(state->strand, [state = state, handler = std::move(handler),
                                       task = std::move(task)]() mutable {
            if (state->cancel_requested) {
                deliver(std::move(handler),
                        Outcome<T>(std::in_place_index<2>,
                                   std::make_exception_ptr(boost::system::system_error(
                                       asio::error::operation_aborted))));
                return;
            }
            auto body = callee<T>(std::move(task));
            asio::co_spawn(
                state->strand, std::move(body),
                asio::bind_cancellation_slot(state->signal.slot(),
                                             [state, handler = std::move(handler)](
                                                 std::exception_ptr error, Outcome<T> out) mutable {
                                                 if (error)
                                                     out.template emplace<2>(error);
                                                 deliver(std::move(handler), std::move(out));
                                             }));
        });
    }

    // Resumes the caller on its own executor.
    template <typename Handler>
    static void deliver(Handler handler, Outcome<T> out) {
        auto ex = asio::get_associated_executor(handler);
        asio::post(ex, [handler = std::move(handler), out = std::move(out)]() mutable {
            std::move(handler)(std::move(out));
        });
    }
};

}  // namespace detail

// Runs `task` on a strand of its own over `executor` (the network runtime, the blocking pool)
// and resumes the caller on the caller's executor with the task's value, or its exception.
// Cancelling the caller cancels the task's pending operation.
template <typename T, typename Executor>
Task<T> run_on(const Executor& executor, Task<T> task) {
    auto state = std::make_shared<detail::CallState>(asio::make_strand(executor));
    detail::StartCall<T> start{state};
    detail::Outcome<T> out =
        co_await asio::async_initiate<const asio::use_awaitable_t<>&, void(detail::Outcome<T>)>(
            start, asio::use_awaitable, std::move(task));
    if (out.index() == 2)
        std::rethrow_exception(std::get<2>(out));
    if constexpr (std::is_void_v<T>) {
        co_return;
    } else {
        co_return std::move(std::get<1>(out));
    }
}

}  // namespace telmor::rt
