#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// The bookkeeping behind signals, memos, effects and component renders: a slot arena of signal
// values with generations, a registry of observers, and the dirty queues drained once per turn
// of the UI loop. UI thread only; nothing here is meant to be used outside src/ui.
namespace telmor::ui::detail {

// What the flush commits after re-rendering: the renderer, seen through this so the core does
// not depend on it.
class CommitTarget {
  public:
    virtual void commit() = 0;

  protected:
    ~CommitTarget() = default;
};

struct ValueBase {
    virtual ~ValueBase() = default;
};

template <typename T>
struct Value final : ValueBase {
    template <typename... A>
    explicit Value(A&&... args) : value(std::forward<A>(args)...) {}
    T value;
};

// Something that re-runs when a signal it read changes: a component render, an effect, a memo.
class Observer {
  public:
    enum class Kind : std::uint8_t { Render, Effect, Memo };

    explicit Observer(Kind kind);
    virtual ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // Re-runs the observer (render, effect body, memo computation).
    virtual void run() = 0;
    // Renders are done parents first.
    virtual std::uint32_t depth() const { return 0; }

    Kind kind() const { return kind_; }
    bool dirty() const { return dirty_; }
    // Marks the observer and queues it for the next flush (once).
    void mark_dirty();
    void clear_dirty() { dirty_ = false; }

    // Every run starts a new epoch: subscriptions made by earlier runs stop counting.
    void begin_run() { ++epoch_; }
    std::uint32_t epoch() const { return epoch_; }
    std::uint32_t slot() const { return slot_; }
    std::uint32_t generation() const { return generation_; }

  private:
    Kind kind_;
    bool dirty_ = false;
    std::uint32_t epoch_ = 0;
    std::uint32_t slot_ = 0;
    std::uint32_t generation_ = 0;
};

struct ObserverRef {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;
};

struct Subscription {
    std::uint32_t slot;
    std::uint32_t generation;
    std::uint32_t epoch;
};

struct SignalSlot {
    std::uint32_t generation = 0;
    bool live = false;
    std::unique_ptr<ValueBase> value;
    std::vector<Subscription> subscribers;
    std::uint32_t compact_at = 8;
    std::uint64_t writes = 0;  // since the slot was allocated
};

// Makes `observer` the one that reads subscribe to, for the life of the guard.
class TrackingScope {
  public:
    explicit TrackingScope(Observer* observer);
    ~TrackingScope();
    TrackingScope(const TrackingScope&) = delete;
    TrackingScope& operator=(const TrackingScope&) = delete;

  private:
    Observer* previous_;
};

// Reads inside the guard subscribe nobody (peek semantics for whole blocks, e.g. handlers).
class UntrackedScope : public TrackingScope {
  public:
    UntrackedScope() : TrackingScope(nullptr) {}
};

class Runtime {
  public:
    static Runtime& get();

    // Signal slots.
    std::uint32_t allocate_signal(std::unique_ptr<ValueBase> value);
    void free_signal(std::uint32_t slot);
    // Null when the slot's generation no longer matches: the owner is gone.
    ValueBase* signal_value(std::uint32_t slot, std::uint32_t generation);
    std::uint32_t signal_generation(std::uint32_t slot) const { return signals_[slot].generation; }
    std::uint64_t signal_writes(std::uint32_t slot) const { return signals_[slot].writes; }
    void track_read(std::uint32_t slot);
    void notify(std::uint32_t slot);

    // Observers.
    void register_observer(Observer& observer, std::uint32_t& slot, std::uint32_t& generation);
    void unregister_observer(std::uint32_t slot);
    Observer* observer(ObserverRef ref) const;
    Observer* tracking() const { return tracking_; }
    void set_tracking(Observer* observer) { tracking_ = observer; }
    void enqueue(Observer& observer);

    // Renderers whose components live here; the flush re-renders and commits them.
    void add_renderer(CommitTarget* renderer);
    void remove_renderer(CommitTarget* renderer);

    // Re-renders dirty components, commits one batch per renderer, then runs dirty effects.
    void flush();
    bool flush_pending() const;
    // Asks for a flush in a coming turn even with nothing dirty (a renderer with work to
    // commit that was made during a flush).
    void request_flush();

  private:
    Runtime() = default;
    void schedule_flush();
    void run_memos();
    void render_dirty_components();
    void run_effects();

    std::vector<SignalSlot> signals_;
    std::vector<std::uint32_t> free_signals_;

    struct ObserverSlot {
        Observer* observer = nullptr;
        std::uint32_t generation = 0;
    };
    std::vector<ObserverSlot> observers_;
    std::vector<std::uint32_t> free_observers_;
    Observer* tracking_ = nullptr;

    std::vector<ObserverRef> dirty_renders_;
    std::vector<ObserverRef> dirty_effects_;
    std::vector<ObserverRef> dirty_memos_;
    std::vector<CommitTarget*> renderers_;

    bool flushing_ = false;
    bool flush_requested_ = false;
    bool flush_scheduled_ = false;
    std::uint64_t flush_serial_ = 0;
};

}  // namespace telmor::ui::detail
