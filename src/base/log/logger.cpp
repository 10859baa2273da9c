/*
 * Keeps one process-wide registry of the filter and the layers behind a shared mutex. enabled
 * first compares against an atomic copy of the most verbose allowed level, and only then takes the
 * read lock for the full filter check. emit builds the event, copies the layer list under the read
 * lock and calls each layer outside it.
 */
#include "base/log/logger.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace telmor::log {
namespace {

struct Registry {
    std::shared_mutex mutex;
    Filter filter = Filter::from_env_value(nullptr);
    std::vector<std::shared_ptr<Layer>> layers;
    // Lets a filtered-out event return after one relaxed load in the common case.
    std::atomic<int> max_level{static_cast<int>(Level::Info)};
};

Registry& registry() {
    // Never destroyed: threads may still log while the process exits.
    static auto* r = new Registry();
    return *r;
}

}  // namespace

void set_filter(Filter filter) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // Read from filter before it is moved into the registry.
    r.max_level.store(filter.max_level(), std::memory_order_relaxed);
    r.filter = std::move(filter);
}

void add_layer(std::shared_ptr<Layer> layer) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    r.layers.push_back(std::move(layer));
}

void remove_layer(const std::shared_ptr<Layer>& layer) {
    auto& r = registry();
    std::unique_lock lock(r.mutex);
    // Removes every entry that points at the same layer object; a layer not in the list leaves it
    // unchanged.
    r.layers.erase(std::remove(r.layers.begin(), r.layers.end(), layer), r.layers.end());
}

bool enabled(Level level, std::string_view target) {
    auto& r = registry();
    if (static_cast<int>(level) > r.max_level.load(std::memory_order_relaxed))
        return false;
    std::shared_lock lock(r.mutex);
    return r.filter.enabled(level, target);
}

void emit(Level level, std::string_view target, std::string message,
          std::initializer_list<Field> fields, std::string_view file, int line) {
    Event event{level,
                target,
                std::move(message),
                std::vector<Field>(fields),
                std::chrono::system_clock::now(),
                file,
                line};
    auto& r = registry();
    std::vector<std::shared_ptr<Layer>> layers;
    {
        std::shared_lock lock(r.mutex);
        // Copying the list lets layers run without the lock, so a layer may call add_layer or
        // remove_layer; a removed layer can still receive an event that is already being
        // dispatched.
        layers = r.layers;
    }
    for (const auto& layer : layers)
        layer->on_event(event);
}

}  // namespace telmor::log
