#pragma once

#include <functional>
#include <type_traits>
#include <utility>

#include "ui/reactive/runtime.hpp"
#include "ui/scope.hpp"

namespace telmor::ui::detail {

// Runs its body once after it is created (at the next flush, after the DOM is committed) and
// again whenever a signal it read changes. The clean-up the body returned runs before each
// re-run and when the owning scope ends.
class EffectObserver final : public Observer {
  public:
    using Body = std::function<std::function<void()>()>;

    EffectObserver(Scope& owner, Body body);
    ~EffectObserver() override;

    void run() override;

  private:
    void run_cleanup();

    Scope& owner_;
    Body body_;
    std::function<void()> cleanup_;
    // Set while the body runs: the body may end the scope that owns this effect.
    bool* ended_ = nullptr;
};

// Accepts bodies returning nothing or a clean-up function.
template <typename F>
EffectObserver::Body make_effect_body(F&& fn) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
        return [f = std::forward<F>(fn)]() mutable -> std::function<void()> {
            f();
            return {};
        };
    } else {
        return [f = std::forward<F>(fn)]() mutable -> std::function<void()> { return f(); };
    }
}

// Creates an effect owned by `owner` and queues its first run.
void create_effect(Scope& owner, EffectObserver::Body body);

}  // namespace telmor::ui::detail
