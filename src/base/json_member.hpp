#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace telmor {

// The member `key` of `object` when it is a string: absent for a missing member, a value that
// is not an object or a member of any other type.
std::optional<std::string> string_member(const Json& object, const char* key);

// The member `key` of `object` when it is a whole number from 0 up: absent for a missing
// member, a value that is not an object, a negative number, a fraction or any other type.
std::optional<std::uint64_t> non_negative_integer_member(const Json& object, const char* key);

}  // namespace telmor
