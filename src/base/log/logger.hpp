#pragma once

#include <initializer_list>
#include <memory>
#include <string_view>

#include "base/log/event.hpp"
#include "base/log/filter.hpp"

namespace telmor::log {

// A destination of events (console, log database, test capture). Layers are called on the
// thread that logs, so they must be thread-safe and should not block for long.
class Layer {
  public:
    virtual ~Layer() = default;
    virtual void on_event(const Event& event) = 0;
};

// The environment variable that holds the level filter.
inline constexpr const char* filter_env_var = "TELMOR_LOG";

// Installs the filter; until called, the fallback filter applies.
void set_filter(Filter filter);
// Adds a layer; layers live until remove_layer or the end of the process.
void add_layer(std::shared_ptr<Layer> layer);
void remove_layer(const std::shared_ptr<Layer>& layer);

// Cheap test done before any argument of an event is built.
bool enabled(Level level, std::string_view target);

void emit(Level level, std::string_view target, std::string message,
          std::initializer_list<Field> fields, std::string_view file = {}, int line = 0);

}  // namespace telmor::log

// Fields are only built when the level passes the filter.
#define TELMOR_LOG(level, target, message, ...)                                                   \
    do {                                                                                          \
        if (::telmor::log::enabled((level), (target))) {                                          \
            ::telmor::log::emit((level), (target), (message), {__VA_ARGS__}, __FILE__, __LINE__); \
        }                                                                                         \
    } while (false)

#define LOG_ERROR(target, message, ...) \
    TELMOR_LOG(::telmor::log::Level::Error, target, message, __VA_ARGS__)
#define LOG_WARN(target, message, ...) \
    TELMOR_LOG(::telmor::log::Level::Warn, target, message, __VA_ARGS__)
#define LOG_INFO(target, message, ...) \
    TELMOR_LOG(::telmor::log::Level::Info, target, message, __VA_ARGS__)
#define LOG_DEBUG(target, message, ...) \
    TELMOR_LOG(::telmor::log::Level::Debug, target, message, __VA_ARGS__)
#define LOG_TRACE(target, message, ...) \
    TELMOR_LOG(::telmor::log::Level::Trace, target, message, __VA_ARGS__)
