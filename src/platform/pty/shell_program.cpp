/*
 * Picks the shell to start and the directory it starts in, and finds a program on disk, using
 * stat, access and the passwd database. An absolute program path only has to exist, and any other
 * name is tried first against the given directory. After that, only a bare name is searched along
 * PATH, where a match must be an executable regular file.
 */
#include "platform/pty/shell_program.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "base/home_dir.hpp"
#include "base/utf8.hpp"

namespace telmor::platform {

namespace {

bool is_directory(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool is_executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

std::string account_home() {
    // A fixed buffer: an entry that does not fit makes getpwuid_r fail, and the caller falls back
    // further.
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

// Avoids a doubled slash: "/usr/bin/" and "ls" give "/usr/bin/ls"; an empty dir leaves the name
// relative to the process's own directory.
std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

std::string shell_program(const char* shell_env) {
    // An empty or non-UTF-8 SHELL is treated as unset.
    if (shell_env && *shell_env && is_valid_utf8(shell_env))
        return shell_env;
    return "/bin/bash";
}

std::string start_directory(const std::string& requested) {
    if (is_directory(requested))
        return requested;
    if (auto home = home_dir())
        return std::move(*home);
    if (auto home = account_home(); !home.empty())
        return home;
    return "/";
}

std::optional<std::string> resolve_program(const std::string& program, const std::string& dir,
                                           const char* path_env) {
    if (program.empty())
        return std::nullopt;
    // Existence alone is checked here, not whether the file can be run.
    if (program.front() == '/') {
        return exists(program) ? std::optional(program) : std::nullopt;
    }
    if (auto local = join(dir, program); exists(local))
        return local;
    // A name like "bin/tool" is only tried against `dir`, never along PATH.
    if (program.find('/') != std::string::npos || !path_env)
        return std::nullopt;
    std::string_view path(path_env);
    // "/usr/bin::/bin" tries "/usr/bin", skips the empty entry, then tries "/bin"; the last entry
    // is handled when no colon is left.
    while (true) {
        auto colon = path.find(':');
        auto entry = std::string(path.substr(0, colon));
        if (!entry.empty()) {
            if (auto candidate = join(entry, program); is_executable_file(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos)
            break;
        path.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::string missing_program_error(const std::string& program) {
    return "Unable to spawn " + program +
           " because it doesn't exist on the filesystem and was not found in PATH";
}

}  // namespace telmor::platform
