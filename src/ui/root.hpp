#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "ui/effect.hpp"
#include "ui/memo.hpp"
#include "ui/scope.hpp"

namespace telmor::ui {

// An owner of signals, memos and effects outside any component: state that lives as long as
// this object (tests, or long-lived state created before the tree mounts).
class Root : public Scope {
  public:
    Root() : Scope(nullptr, nullptr) {}
    ~Root() override { teardown(); }

    template <typename T>
    Signal<T> signal(T initial) {
        return create_signal<T>(std::move(initial));
    }

    // The first run happens at the next flush of the UI loop.
    template <typename F>
    void effect(F&& body) {
        detail::create_effect(*this, detail::make_effect_body(std::forward<F>(body)));
    }

    template <typename F>
    auto memo(F compute) {
        using T = std::invoke_result_t<F&>;
        return Memo<T>::create(*this, std::function<T()>(std::move(compute)));
    }
};

}  // namespace telmor::ui
