#include "platform/pty/shell_program.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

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
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir) {
        return found->pw_dir;
    }
    return {};
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty())
        return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= text.size())
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            auto cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and values past the last scalar are not UTF-8.
        static constexpr char32_t min_for_length[] = {0, 0x80, 0x800, 0x10000};
        if (cp < min_for_length[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string shell_program(const char* shell_env) {
    if (shell_env && *shell_env && is_valid_utf8(shell_env))
        return shell_env;
    return "/bin/bash";
}

std::string start_directory(const std::string& requested) {
    if (is_directory(requested))
        return requested;
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (auto home = account_home(); !home.empty())
        return home;
    return "/";
}

std::optional<std::string> resolve_program(const std::string& program, const std::string& dir,
                                           const char* path_env) {
    if (program.empty())
        return std::nullopt;
    if (program.front() == '/') {
        return exists(program) ? std::optional(program) : std::nullopt;
    }
    if (auto local = join(dir, program); exists(local))
        return local;
    if (program.find('/') != std::string::npos || !path_env)
        return std::nullopt;
    std::string_view path(path_env);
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
