#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace telmor {

// nlohmann's default object is a std::map, so keys always come out in ascending byte order.
using Json = nlohmann::json;

// Compact text: no spaces, sorted keys, UTF-8 kept as is.
inline std::string to_compact(const Json& value) {
    return value.dump();
}

}  // namespace telmor
