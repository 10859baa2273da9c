#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/log/level.hpp"

namespace telmor::log {

// A named field; the value is already rendered as text. Strings are kept apart from numbers and
// flags so layers can quote them.
struct Field {
    std::string name;
    std::string value;
    bool is_text = true;
};

struct Event {
    Level level;
    std::string_view target;
    std::string message;
    std::vector<Field> fields;
    std::chrono::system_clock::time_point time;
    // Source location of the call, for layers that record it.
    std::string_view file;
    int line = 0;
};

// Field builders: text values and everything printable.
Field field(std::string name, std::string_view value);
Field field(std::string name, const char* value);
Field field(std::string name, const std::string& value);
Field field(std::string name, bool value);
Field field(std::string name, long long value);
Field field(std::string name, unsigned long long value);
Field field(std::string name, double value);
template <typename Int>
requires std::is_integral_v<Int> Field field(std::string name, Int value) {
    if constexpr (std::is_signed_v<Int>) {
        return field(std::move(name), static_cast<long long>(value));
    } else {
        return field(std::move(name), static_cast<unsigned long long>(value));
    }
}

}  // namespace telmor::log
