#pragma once

#include <string>
#include <string_view>

namespace telmor::components {

// The first character of `name` in upper case by Unicode's full mapping, which may be more than
// one character ("ß" gives "SS"); "?" for an empty name.
std::string upper_initial(std::string_view name);

}  // namespace telmor::components
