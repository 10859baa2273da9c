/*
 * Implements scope lifetime and the current-scope stack. A scope owns tasks, observers, hooks,
 * signal slots and contexts; teardown releases them once, in a fixed order, and nulls the shared
 * self pointer behind handles. CurrentScope sets a file-level current scope for its lifetime and
 * restores the previous one, nesting like a stack, and require_scope throws when none is set.
 * end_hooks checks that each render calls as many hooks as the first one.
 */
#include "ui/scope.hpp"

#include <cxxabi.h>

#include <cstdlib>

#include "base/log/logger.hpp"

namespace telmor::ui {

// Demangles through the Itanium ABI and frees the result with std::free; the raw name is returned
// when demangling fails.
std::string type_name(const std::type_info& type) {
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type.name());
}

// self_ is a shared box holding this; handle() hands it out, and teardown nulls it.
Scope::Scope(Scope* parent, Renderer* renderer)
    : parent_(parent), renderer_(renderer), self_(std::make_shared<Scope*>(this)) {}

// Derived scopes call teardown in their own destructors; this call then returns at once.
Scope::~Scope() {
    teardown();
}

ScopeHandle Scope::handle() const {
    return ScopeHandle(self_);
}

void Scope::teardown() {
    if (torn_down_)
        return;
    // Marked first, so a teardown reached again from a clean-up returns at once.
    torn_down_ = true;
    *self_ = nullptr;
    // Tasks first: a cancelled task is destroyed without resuming, so it cannot see the rest go.
    tasks_.clear();
    // Observers in reverse: an effect's clean-up may still read this scope's signals.
    while (!observers_.empty()) {
        // Observers are popped one at a time inside try, so a throwing clean-up is logged and the
        // rest still run.
        try {
            observers_.pop_back();
        } catch (const std::exception& e) {
            LOG_ERROR("telmor::ui", "Effect clean-up failed",
                      ::telmor::log::field("error", e.what()));
        }
    }
    while (!hooks_.empty())
        hooks_.pop_back();
    // Signal slots go back to the runtime only after the observers and hooks have been released.
    for (auto slot : signals_)
        detail::Runtime::get().free_signal(slot);
    signals_.clear();
    contexts_.clear();
}

detail::Observer& Scope::adopt(std::unique_ptr<detail::Observer> observer) {
    observers_.push_back(std::move(observer));
    return *observers_.back();
}

void Scope::prune_tasks() {
    std::erase_if(tasks_, [](const rt::TaskHandle& t) { return t.done(); });
}

size_t Scope::running_tasks() const {
    size_t n = 0;
    for (const auto& t : tasks_)
        n += t.done() ? 0u : 1u;
    return n;
}

void Scope::end_hooks() {
    // The first call only records the count; e.g. if the first render used 3 hooks and a later one
    // used 2, this throws.
    if (hooks_locked_ && hook_cursor_ != hooks_.size()) {
        throw HookOrderError(debug_name() + " called " + std::to_string(hook_cursor_) +
                             " hooks where its first render called " +
                             std::to_string(hooks_.size()) +
                             "; hooks must not be called conditionally");
    }
    hooks_locked_ = true;
}

namespace detail {
namespace {
Scope* current = nullptr;
}

Scope* current_scope() {
    return current;
}

// Saves the previous current scope, which the destructor restores.
CurrentScope::CurrentScope(Scope* scope) : previous_(current) {
    current = scope;
}
CurrentScope::~CurrentScope() {
    current = previous_;
}

Scope& require_scope(const char* what) {
    if (current == nullptr) {
        // Scoped creation needs a current scope, so code outside any CurrentScope fails here.
        throw std::logic_error(std::string(what) +
                               " needs a running component, effect or event handler");
    }
    return *current;
}
}  // namespace detail

}  // namespace telmor::ui
