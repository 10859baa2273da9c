#include "ui/reactive/runtime.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/log/logger.hpp"
#include "base/runtime/thread_check.hpp"
#include "base/runtime/ui_loop.hpp"

namespace telmor::ui::detail {

namespace {
// A write during render that keeps dirtying components (one that writes what it reads) would
// otherwise spin; after this many passes the rest waits for the next turn of the loop.
constexpr int kMaxRenderPasses = 100;
}  // namespace

Observer::Observer(Kind kind) : kind_(kind) {
    Runtime::get().register_observer(*this, slot_, generation_);
}

Observer::~Observer() {
    Runtime::get().unregister_observer(slot_);
}

void Observer::mark_dirty() {
    if (dirty_)
        return;
    dirty_ = true;
    Runtime::get().enqueue(*this);
}

TrackingScope::TrackingScope(Observer* observer) : previous_(Runtime::get().tracking()) {
    Runtime::get().set_tracking(observer);
}

TrackingScope::~TrackingScope() {
    Runtime::get().set_tracking(previous_);
}

Runtime& Runtime::get() {
    // Every signal, scope, effect and render comes through here.
    TELMOR_CHECK_UI_THREAD("the UI core");
    static Runtime runtime;
    return runtime;
}

std::uint32_t Runtime::allocate_signal(std::unique_ptr<ValueBase> value) {
    std::uint32_t slot;
    if (!free_signals_.empty()) {
        slot = free_signals_.back();
        free_signals_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(signals_.size());
        signals_.emplace_back();
    }
    auto& s = signals_[slot];
    s.live = true;
    s.writes = 0;
    s.value = std::move(value);
    return slot;
}

void Runtime::free_signal(std::uint32_t slot) {
    auto& s = signals_[slot];
    if (!s.live)
        return;
    // Bump first: a destructor of the value that reads a handle sees it dead.
    ++s.generation;
    s.live = false;
    auto value = std::move(s.value);
    s.subscribers.clear();
    s.subscribers.shrink_to_fit();
    s.compact_at = 8;
    free_signals_.push_back(slot);
    value.reset();
}

ValueBase* Runtime::signal_value(std::uint32_t slot, std::uint32_t generation) {
    if (slot >= signals_.size())
        return nullptr;
    auto& s = signals_[slot];
    if (!s.live || s.generation != generation)
        return nullptr;
    return s.value.get();
}

void Runtime::track_read(std::uint32_t slot) {
    if (tracking_ == nullptr)
        return;
    auto& subs = signals_[slot].subscribers;
    const Subscription sub{tracking_->slot(), tracking_->generation(), tracking_->epoch()};
    if (!subs.empty() && subs.back().slot == sub.slot && subs.back().epoch == sub.epoch &&
        subs.back().generation == sub.generation) {
        return;
    }
    subs.push_back(sub);
    auto& s = signals_[slot];
    if (subs.size() >= s.compact_at) {
        // Observers that re-ran for other reasons left entries of older epochs behind.
        std::erase_if(subs, [this](const Subscription& e) {
            auto* o = observer({e.slot, e.generation});
            return o == nullptr || o->epoch() != e.epoch;
        });
        s.compact_at = std::max<std::uint32_t>(8, static_cast<std::uint32_t>(subs.size()) * 2);
    }
}

void Runtime::notify(std::uint32_t slot) {
    ++signals_[slot].writes;
    // Every current reader re-runs and subscribes again, so the list starts afresh.
    auto subs = std::move(signals_[slot].subscribers);
    signals_[slot].subscribers.clear();
    signals_[slot].compact_at = 8;
    for (const auto& e : subs) {
        auto* o = observer({e.slot, e.generation});
        if (o != nullptr && o->epoch() == e.epoch)
            o->mark_dirty();
    }
}

void Runtime::register_observer(Observer& o, std::uint32_t& slot, std::uint32_t& generation) {
    if (!free_observers_.empty()) {
        slot = free_observers_.back();
        free_observers_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(observers_.size());
        observers_.emplace_back();
    }
    observers_[slot].observer = &o;
    generation = observers_[slot].generation;
}

void Runtime::unregister_observer(std::uint32_t slot) {
    observers_[slot].observer = nullptr;
    ++observers_[slot].generation;
    free_observers_.push_back(slot);
}

Observer* Runtime::observer(ObserverRef ref) const {
    if (ref.slot >= observers_.size())
        return nullptr;
    const auto& s = observers_[ref.slot];
    return s.generation == ref.generation ? s.observer : nullptr;
}

void Runtime::enqueue(Observer& o) {
    const ObserverRef ref{o.slot(), o.generation()};
    switch (o.kind()) {
        case Observer::Kind::Render:
            dirty_renders_.push_back(ref);
            break;
        case Observer::Kind::Effect:
            dirty_effects_.push_back(ref);
            break;
        case Observer::Kind::Memo:
            dirty_memos_.push_back(ref);
            break;
    }
    if (!flushing_)
        schedule_flush();
}

void Runtime::add_renderer(CommitTarget* renderer) {
    renderers_.push_back(renderer);
}

void Runtime::remove_renderer(CommitTarget* renderer) {
    std::erase(renderers_, renderer);
}

bool Runtime::flush_pending() const {
    return !dirty_renders_.empty() || !dirty_effects_.empty() || !dirty_memos_.empty();
}

void Runtime::request_flush() {
    if (flushing_) {
        flush_requested_ = true;
    } else {
        schedule_flush();
    }
}

void Runtime::schedule_flush() {
    if (flush_scheduled_)
        return;
    flush_scheduled_ = true;
    const auto serial = ++flush_serial_;
    // If the loop drops the job unrun (it is shutting down), the ticket lets a later write
    // schedule again instead of waiting forever for a flush that never comes.
    struct Ticket {
        Runtime* runtime;
        std::uint64_t serial;
        ~Ticket() {
            if (runtime->flush_serial_ == serial)
                runtime->flush_scheduled_ = false;
        }
    };
    auto ticket = std::make_shared<Ticket>(Ticket{this, serial});
    rt::ui_loop().post([this, ticket] {
        flush_scheduled_ = false;
        ++flush_serial_;
        flush();
    });
}

void Runtime::run_memos() {
    while (!dirty_memos_.empty()) {
        auto queue = std::move(dirty_memos_);
        dirty_memos_.clear();
        for (auto ref : queue) {
            if (auto* o = observer(ref); o != nullptr && o->dirty())
                o->run();
        }
    }
}

void Runtime::render_dirty_components() {
    auto queue = std::move(dirty_renders_);
    dirty_renders_.clear();
    std::vector<std::pair<std::uint32_t, ObserverRef>> order;
    order.reserve(queue.size());
    for (auto ref : queue) {
        if (auto* o = observer(ref); o != nullptr && o->dirty())
            order.emplace_back(o->depth(), ref);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [depth, ref] : order) {
        // A parent rendered earlier in this pass may have unmounted it or rendered it already,
        // so look it up again by its generation-checked reference.
        if (auto* o = observer(ref); o != nullptr && o->dirty())
            o->run();
    }
}

void Runtime::run_effects() {
    auto queue = std::move(dirty_effects_);
    dirty_effects_.clear();
    for (auto ref : queue) {
        if (auto* o = observer(ref); o != nullptr && o->dirty())
            o->run();
    }
}

void Runtime::flush() {
    if (flushing_)
        return;
    flushing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{flushing_};

    int pass = 0;
    for (;; ++pass) {
        run_memos();
        if (dirty_renders_.empty())
            break;
        if (pass == kMaxRenderPasses) {
            LOG_ERROR("telmor::ui", "Components keep dirtying each other while rendering",
                      ::telmor::log::field("passes", pass));
            // Give up on them: they keep what they showed last (their parent can still render
            // them).
            for (auto ref : dirty_renders_) {
                if (auto* o = observer(ref))
                    o->clear_dirty();
            }
            dirty_renders_.clear();
            break;
        }
        render_dirty_components();
    }
    for (auto* renderer : std::vector<CommitTarget*>(renderers_))
        renderer->commit();
    run_effects();
    if (flush_pending() || std::exchange(flush_requested_, false))
        schedule_flush();
}

}  // namespace telmor::ui::detail
