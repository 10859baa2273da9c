#pragma once

#include <concepts>
#include <functional>
#include <utility>

#include "ui/reactive/runtime.hpp"
#include "ui/scope.hpp"
#include "ui/signal.hpp"

namespace telmor::ui {

namespace detail {
template <typename T>
class MemoObserver final : public Observer {
  public:
    MemoObserver(Scope& owner, std::function<T()> compute)
        : Observer(Kind::Memo), owner_(owner), compute_(std::move(compute)) {
        value_ = owner.create_signal<T>(evaluate());
    }

    // Recomputes; readers are told only when the value changed (when T can say so).
    void run() override {
        clear_dirty();
        T next = evaluate();
        if constexpr (std::equality_comparable<T>) {
            if (next == value_.peek())
                return;
        }
        value_.set(std::move(next));
    }

    Signal<T> value() const { return value_; }

  private:
    T evaluate() {
        begin_run();
        CurrentScope scope(&owner_);
        TrackingScope tracking(this);
        return compute_();
    }

    Scope& owner_;
    std::function<T()> compute_;
    Signal<T> value_;
};
}  // namespace detail

// A derived value: computed from signals, recomputed when they change, and read like a signal.
// A read never sees a stale value: a memo whose inputs changed recomputes on the spot.
template <typename T>
class Memo {
  public:
    Memo() = default;

    const T& read() const {
        refresh();
        return value_.read();
    }
    T operator()() const { return read(); }
    const T& peek() const {
        refresh();
        return value_.peek();
    }
    bool alive() const { return value_.alive(); }

    friend bool operator==(const Memo& a, const Memo& b) { return a.value_ == b.value_; }

    static Memo create(Scope& owner, std::function<T()> compute) {
        auto observer = std::make_unique<detail::MemoObserver<T>>(owner, std::move(compute));
        Memo memo;
        memo.ref_ = {observer->slot(), observer->generation()};
        memo.value_ = observer->value();
        owner.adopt(std::move(observer));
        return memo;
    }

  private:
    void refresh() const {
        auto* o = detail::Runtime::get().observer(ref_);
        if (o != nullptr && o->dirty())
            o->run();
    }

    detail::ObserverRef ref_{0, UINT32_MAX};
    Signal<T> value_;
};

}  // namespace telmor::ui
