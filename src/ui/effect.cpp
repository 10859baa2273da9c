#include "ui/effect.hpp"

#include "base/log/logger.hpp"

namespace telmor::ui::detail {

EffectObserver::EffectObserver(Scope& owner, Body body)
    : Observer(Kind::Effect), owner_(owner), body_(std::move(body)) {}

EffectObserver::~EffectObserver() {
    run_cleanup();
}

void EffectObserver::run_cleanup() {
    auto cleanup = std::move(cleanup_);
    cleanup_ = nullptr;
    if (!cleanup)
        return;
    try {
        CurrentScope scope(&owner_);
        UntrackedScope untracked;
        cleanup();
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::ui", "Effect clean-up failed", ::telmor::log::field("error", e.what()));
    }
}

void EffectObserver::run() {
    clear_dirty();
    run_cleanup();
    begin_run();
    try {
        CurrentScope scope(&owner_);
        TrackingScope tracking(this);
        cleanup_ = body_();
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::ui", "Effect failed", ::telmor::log::field("error", e.what()),
                  ::telmor::log::field("scope", owner_.debug_name()));
    }
}

void create_effect(Scope& owner, EffectObserver::Body body) {
    auto& effect = owner.adopt(std::make_unique<EffectObserver>(owner, std::move(body)));
    effect.mark_dirty();
}

}  // namespace telmor::ui::detail
