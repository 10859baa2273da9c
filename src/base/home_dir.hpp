#pragma once

#include <optional>
#include <string>

namespace telmor {

// The user's home folder from HOME: none when it is unset, empty or not valid UTF-8 (the path
// goes into JSON, logs and the page, which carry text only). Each caller picks its own fallback.
std::optional<std::string> home_dir();

}  // namespace telmor
