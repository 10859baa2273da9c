#include "ui/effect.hpp"

#include "base/log/logger.hpp"

namespace telmor::ui::detail {

namespace {
// `scope` is the owner the clean-up runs in, or null once it has ended.
void call_cleanup(const std::function<void()>& cleanup, Scope* scope) {
    if (!cleanup)
        return;
    try {
        CurrentScope current(scope);
        UntrackedScope untracked;
        cleanup();
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::ui", "Effect clean-up failed", ::telmor::log::field("error", e.what()));
    }
}
}  // namespace

EffectObserver::EffectObserver(Scope& owner, Body body)
    : Observer(Kind::Effect), owner_(owner), body_(std::move(body)) {}

EffectObserver::~EffectObserver() {
    if (ended_ != nullptr)
        *ended_ = true;
    run_cleanup();
}

void EffectObserver::run_cleanup() {
    auto cleanup = std::move(cleanup_);
    cleanup_ = nullptr;
    call_cleanup(cleanup, &owner_);
}

void EffectObserver::run() {
    clear_dirty();
    run_cleanup();
    begin_run();
    // Held here while it runs: the body may end the scope that owns this effect.
    auto body = std::move(body_);
    bool ended = false;
    ended_ = &ended;
    std::function<void()> cleanup;
    try {
        CurrentScope scope(&owner_);
        TrackingScope tracking(this);
        cleanup = body();
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::ui", "Effect failed", ::telmor::log::field("error", e.what()),
                  ::telmor::log::field("scope", ended ? "an ended scope" : owner_.debug_name()));
    }
    if (ended) {
        // The scope is gone, so what this run set up ends at once.
        call_cleanup(cleanup, nullptr);
        return;
    }
    ended_ = nullptr;
    body_ = std::move(body);
    cleanup_ = std::move(cleanup);
}

void create_effect(Scope& owner, EffectObserver::Body body) {
    auto& effect = owner.adopt(std::make_unique<EffectObserver>(owner, std::move(body)));
    effect.mark_dirty();
}

}  // namespace telmor::ui::detail
