#pragma once

#include <concepts>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ui/reactive/runtime.hpp"

namespace telmor::ui {

// Thrown when a signal is read after the scope that owned it has ended (or through a handle
// that never named a signal). Writes to such a handle are ignored instead: a late writer (a
// callback that outlived its view) has nothing left to update.
class DeadSignalError : public std::logic_error {
  public:
    DeadSignalError() : std::logic_error("signal read after its scope ended") {}
};

class Scope;

// A copyable handle to a reactive value owned by a scope (a component instance or a Root).
// The handle is a slot index and a generation, so a handle whose owner is gone is detectably
// dead and never touches freed memory. UI thread only.
//
// read() subscribes the running component, effect or memo; peek() does not. set() (of a new
// value) and update() mark the readers dirty; they re-run once, in the next flush of the UI loop.
template <typename T>
class Signal {
  public:
    Signal() = default;

    // Valid until the next write to this signal.
    const T& read() const {
        const T& value = peek();
        detail::Runtime::get().track_read(slot_);
        return value;
    }
    T operator()() const { return read(); }

    const T& peek() const {
        auto* box = detail::Runtime::get().signal_value(slot_, generation_);
        if (box == nullptr)
            throw DeadSignalError();
        return static_cast<detail::Value<T>*>(box)->value;
    }

    // A write equal to the current value is skipped: nothing changed, so nothing re-runs and
    // writes() does not count it. A caller that must re-run the readers anyway calls notify().
    void set(T value) const {
        auto* box = detail::Runtime::get().signal_value(slot_, generation_);
        if (box == nullptr)
            return;
        auto& current = static_cast<detail::Value<T>*>(box)->value;
        if constexpr (std::equality_comparable<T>) {
            if (current == value)
                return;
        }
        current = std::move(value);
        detail::Runtime::get().notify(slot_);
    }

    // Re-runs the readers without a change of value.
    void notify() const {
        if (detail::Runtime::get().signal_value(slot_, generation_) != nullptr)
            detail::Runtime::get().notify(slot_);
    }

    // Changes the value in place: `fn(T&)`.
    template <typename F>
    void update(F&& fn) const {
        auto* box = detail::Runtime::get().signal_value(slot_, generation_);
        if (box == nullptr)
            return;
        std::forward<F>(fn)(static_cast<detail::Value<T>*>(box)->value);
        detail::Runtime::get().notify(slot_);
    }

    // How many times the value was written (set or updated): equal counts, no write between.
    std::uint64_t writes() const {
        if (detail::Runtime::get().signal_value(slot_, generation_) == nullptr)
            return 0;
        return detail::Runtime::get().signal_writes(slot_);
    }

    // Changes the value in place without re-running its readers. Only for a part of the value
    // that its readers do not show and whose own readers are told through another signal (a
    // session's draft: typing must not re-render everything that shows the session).
    template <typename F>
    void update_unnotified(F&& fn) const {
        auto* box = detail::Runtime::get().signal_value(slot_, generation_);
        if (box == nullptr)
            return;
        std::forward<F>(fn)(static_cast<detail::Value<T>*>(box)->value);
    }

    bool alive() const {
        return detail::Runtime::get().signal_value(slot_, generation_) != nullptr;
    }

    // Same handle: the same signal.
    friend bool operator==(const Signal& a, const Signal& b) {
        return a.slot_ == b.slot_ && a.generation_ == b.generation_;
    }

  private:
    friend class Scope;
    Signal(std::uint32_t slot, std::uint32_t generation) : slot_(slot), generation_(generation) {}

    // A default handle names no live signal: slot 0 with a generation no slot ever reaches.
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = UINT32_MAX;
};

}  // namespace telmor::ui
