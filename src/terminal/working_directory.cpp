/*
 * Uses the error_code form of current_path, so a failure gives "/" instead of throwing; an empty
 * path falls back to "/" the same way.
 */
#include "terminal/working_directory.hpp"

#include <filesystem>
#include <system_error>

namespace telmor::terminal {

std::string current_directory_or_root() {
    std::error_code error;
    auto dir = std::filesystem::current_path(error);
    if (error || dir.empty())
        return "/";
    return dir.string();
}

}  // namespace telmor::terminal
