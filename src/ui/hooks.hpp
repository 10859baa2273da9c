#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "base/runtime/task.hpp"
#include "ui/effect.hpp"
#include "ui/memo.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"

// Hooks: state a component keeps across renders, identified by call order. Call them
// unconditionally, in the same order, on every render. Closures handed to use_effect,
// use_memo and use_future are taken from the first render; values that change later reach
// them through signals (or props held in a signal).
namespace telmor::ui {

// Arbitrary state created by `init()` on the first render; the same object afterwards.
template <typename Init>
auto& use_hook(Init&& init) {
    using T = std::invoke_result_t<Init&>;
    return detail::require_scope("use_hook").hook<T>(std::forward<Init>(init));
}

template <typename T>
Signal<T> use_signal(T initial) {
    auto& scope = detail::require_scope("use_signal");
    return scope.hook<Signal<T>>([&] { return scope.create_signal<T>(std::move(initial)); });
}

// A signal that follows a prop: effects and memos started on the first render read the prop
// through it, and re-run when the parent renders the component with another value.
template <typename T>
Signal<T> use_latest(const T& value) {
    auto signal = use_signal(value);
    signal.set(value);
    return signal;
}

// Runs after the component is committed, and again whenever a signal it read changes. The body
// may return a clean-up function, run before the next run and when the component unmounts.
template <typename F>
void use_effect(F&& body) {
    auto& scope = detail::require_scope("use_effect");
    struct Installed {};
    scope.hook<Installed>([&] {
        detail::create_effect(scope, detail::make_effect_body(std::forward<F>(body)));
        return Installed{};
    });
}

template <typename F>
auto use_memo(F compute) {
    using T = std::invoke_result_t<F&>;
    auto& scope = detail::require_scope("use_memo");
    return scope.hook<Memo<T>>(
        [&] { return Memo<T>::create(scope, std::function<T()>(std::move(compute))); });
}

// Starts a UI task on the first render, owned by the component (cancelled when it unmounts).
// The signal turns true when the task has finished.
template <typename F>
requires std::is_invocable_r_v<rt::Task<void>, F&> Signal<bool> use_future(F body) {
    auto& scope = detail::require_scope("use_future");
    return scope.hook<Signal<bool>>([&] {
        auto finished = scope.create_signal<bool>(false);
        scope.spawn([f = std::move(body), finished]() mutable -> rt::Task<void> {
            co_await f();
            finished.set(true);
        });
        return finished;
    });
}

// Starts a UI task owned by the running component (from render, an effect or an event
// handler). Use the lambda form: its closure lives in the task's frame.
template <typename F>
requires std::is_invocable_r_v<rt::Task<void>, F&> void spawn(F body) {
    detail::require_scope("spawn").spawn(std::move(body));
}

// The running component, for code that outlives the call (e.g. a task that spawns more).
inline ScopeHandle this_scope() {
    return detail::require_scope("this_scope").handle();
}

// Makes `value` visible to this component and everything below it, looked up by type. Kept
// from the first render on (later calls return the stored value).
template <typename T>
T& provide_context(T value) {
    auto& scope = detail::require_scope("provide_context");
    struct Provided {};
    scope.hook<Provided>([&] {
        scope.provide<T>(std::move(value));
        return Provided{};
    });
    return *scope.find_context<T>();
}

// The nearest provided T above (or in) the running component; null when there is none.
template <typename T>
T* try_use_context() {
    return detail::require_scope("use_context").find_context<T>();
}

// The nearest provided T; throws MissingContextError naming the type when there is none.
template <typename T>
T use_context() {
    auto& scope = detail::require_scope("use_context");
    if (auto* value = scope.find_context<T>())
        return *value;
    throw MissingContextError("no context of type " + type_name(typeid(T)) + " is provided above " +
                              scope.debug_name());
}

}  // namespace telmor::ui
