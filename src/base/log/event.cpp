/*
 * Turns each supported value type into a Field holding its text form; strings and C strings are
 * marked as text so layers can quote them, while flags and numbers are not.
 */
#include "base/log/event.hpp"

#include <fmt/format.h>

namespace telmor::log {

Field field(std::string name, std::string_view value) {
    return {std::move(name), std::string(value), true};
}
Field field(std::string name, const char* value) {
    return field(std::move(name), std::string_view(value));
}
Field field(std::string name, const std::string& value) {
    return {std::move(name), value, true};
}
Field field(std::string name, bool value) {
    // Flags become the words true and false, left unquoted.
    return {std::move(name), value ? "true" : "false", false};
}
Field field(std::string name, long long value) {
    return {std::move(name), std::to_string(value), false};
}
Field field(std::string name, unsigned long long value) {
    return {std::move(name), std::to_string(value), false};
}
Field field(std::string name, double value) {
    return {std::move(name), fmt::format("{}", value), false};
}

}  // namespace telmor::log
