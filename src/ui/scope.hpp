#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "base/runtime/task.hpp"
#include "ui/reactive/runtime.hpp"
#include "ui/signal.hpp"

namespace telmor::ui {

class Renderer;

// Thrown by use_context when no scope above provides the type.
class MissingContextError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Thrown when a component calls its hooks in another order or number than before.
class HookOrderError : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Readable name of a type for error texts.
std::string type_name(const std::type_info& type);

namespace detail {
struct HookBase {
    virtual ~HookBase() = default;
};
template <typename T>
struct Hook final : HookBase {
    template <typename... A>
    explicit Hook(A&&... args) : value(std::forward<A>(args)...) {}
    T value;
};
}  // namespace detail

class ScopeHandle;

// What owns reactive state: signals, effects, memos, hook values, contexts and UI tasks. A
// component instance is one; a Root is one. When it ends, its tasks are cancelled first, then
// its effects' clean-ups run, then its hooks, observers and signals go (in that order), so no
// task or clean-up ever sees half-destroyed state.
class Scope {
  public:
    Scope(Scope* parent, Renderer* renderer);
    virtual ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    Scope* parent() const { return parent_; }
    Renderer* renderer() const { return renderer_; }
    ScopeHandle handle() const;

    template <typename T>
    Signal<T> create_signal(T initial) {
        auto slot = detail::Runtime::get().allocate_signal(
            std::make_unique<detail::Value<T>>(std::move(initial)));
        signals_.push_back(slot);
        return Signal<T>(slot, detail::Runtime::get().signal_generation(slot));
    }

    // Effects and memos created here live as long as the scope.
    detail::Observer& adopt(std::unique_ptr<detail::Observer> observer);

    // Starts a UI task owned by this scope: cancelled (never resumed again) when it ends.
    template <typename F>
    void spawn(F body) {
        prune_tasks();
        tasks_.push_back(rt::spawn(rt::ui_executor(), std::move(body)));
    }
    void spawn_task(rt::Task<void> task) {
        prune_tasks();
        tasks_.push_back(rt::spawn(rt::ui_executor(), std::move(task)));
    }
    size_t running_tasks() const;

    // Contexts are found by exact type, walking up from this scope.
    template <typename T>
    void provide(T value) {
        for (auto& [type, ptr] : contexts_) {
            if (type == std::type_index(typeid(T))) {
                *static_cast<T*>(ptr.get()) = std::move(value);
                return;
            }
        }
        contexts_.emplace_back(std::type_index(typeid(T)), std::make_shared<T>(std::move(value)));
    }
    template <typename T>
    T* find_context() const {
        for (const Scope* s = this; s != nullptr; s = s->parent_) {
            for (const auto& [type, ptr] : s->contexts_) {
                if (type == std::type_index(typeid(T)))
                    return static_cast<T*>(ptr.get());
            }
        }
        return nullptr;
    }

    // Hook values by call order.
    void begin_hooks() { hook_cursor_ = 0; }
    void end_hooks();
    template <typename T, typename Init>
    T& hook(Init&& init) {
        if (hook_cursor_ < hooks_.size()) {
            auto* h = dynamic_cast<detail::Hook<T>*>(hooks_[hook_cursor_].get());
            if (h == nullptr) {
                throw HookOrderError("hook " + std::to_string(hook_cursor_) + " of " +
                                     debug_name() + " changed its type to " + type_name(typeid(T)) +
                                     "; hooks must be called in the same order on every render");
            }
            ++hook_cursor_;
            return h->value;
        }
        if (hooks_locked_) {
            throw HookOrderError(debug_name() +
                                 " called more hooks than on its first render; hooks must not "
                                 "be called conditionally");
        }
        auto hook = std::make_unique<detail::Hook<T>>(std::forward<Init>(init)());
        auto& value = hook->value;
        hooks_.push_back(std::move(hook));
        ++hook_cursor_;
        return value;
    }

    virtual std::string debug_name() const { return "a root scope"; }

  protected:
    // Ends everything this scope owns; idempotent. Derived classes call it from their
    // destructor while their own members still exist.
    void teardown();

  private:
    void prune_tasks();

    Scope* parent_;
    Renderer* renderer_;
    std::shared_ptr<Scope*> self_;
    std::vector<std::uint32_t> signals_;
    std::vector<std::unique_ptr<detail::Observer>> observers_;
    std::vector<std::unique_ptr<detail::HookBase>> hooks_;
    size_t hook_cursor_ = 0;
    bool hooks_locked_ = false;
    std::vector<rt::TaskHandle> tasks_;
    std::vector<std::pair<std::type_index, std::shared_ptr<void>>> contexts_;
    bool torn_down_ = false;
};

// A weak handle to a scope, for code that runs outside render (a task after an await) and
// wants to start more work owned by the same component. Does nothing once the scope ended.
class ScopeHandle {
  public:
    ScopeHandle() = default;
    bool alive() const { return get() != nullptr; }
    Scope* get() const {
        auto t = token_.lock();
        return t ? *t : nullptr;
    }
    template <typename F>
    void spawn(F body) const {
        if (auto* s = get())
            s->spawn(std::move(body));
    }

  private:
    friend class Scope;
    explicit ScopeHandle(std::weak_ptr<Scope*> token) : token_(std::move(token)) {}
    std::weak_ptr<Scope*> token_;
};

namespace detail {
// The scope whose render, effect or event handler is running (or null).
Scope* current_scope();
class CurrentScope {
  public:
    explicit CurrentScope(Scope* scope);
    ~CurrentScope();
    CurrentScope(const CurrentScope&) = delete;
    CurrentScope& operator=(const CurrentScope&) = delete;

  private:
    Scope* previous_;
};
// The current scope, or a clear error naming `what` was called outside any.
Scope& require_scope(const char* what);
}  // namespace detail

}  // namespace telmor::ui
