/*
 * Reads HOME and returns a copy only when it is set, non-empty and valid UTF-8.
 */
#include "base/home_dir.hpp"

#include <cstdlib>

#include "base/utf8.hpp"

namespace telmor {

std::optional<std::string> home_dir() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0' || !is_valid_utf8(home))
        return std::nullopt;
    return std::string(home);
}

}  // namespace telmor
