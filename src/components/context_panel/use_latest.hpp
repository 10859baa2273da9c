#pragma once

#include <utility>

#include "ui/hooks.hpp"

namespace telmor::components {

// A signal that follows a prop: effects started on the first render read the prop through it,
// and re-run when the parent renders the component with another value.
template <typename T>
ui::Signal<T> use_latest(const T& value) {
    auto signal = ui::use_signal(value);
    if (!(signal.peek() == value))
        signal.set(value);
    return signal;
}

// Counts a view's loads: a load's reply is applied only while it is the newest load, so the
// reply of a superseded load, however late, never overwrites a newer one.
class LoadGenerations {
  public:
    std::uint64_t begin() { return ++latest_; }
    bool current(std::uint64_t generation) const { return generation == latest_; }

  private:
    std::uint64_t latest_ = 0;
};

}  // namespace telmor::components
