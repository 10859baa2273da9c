#pragma once

#include <optional>
#include <string>
#include <string_view>

// How the terminal picks the program it starts and the directory it starts in.
namespace telmor::platform {

// The value of SHELL when it is set, non-empty and valid UTF-8, else "/bin/bash".
std::string shell_program(const char* shell_env);

// `requested` when it names an existing directory, else the home directory: HOME, else the
// account's home directory, else "/".
std::string start_directory(const std::string& requested);

// Where `program` is found: an absolute path as it is; any other name first relative to `dir`,
// then (a bare name only) along `path_env`. Nothing when it is found nowhere.
std::optional<std::string> resolve_program(const std::string& program, const std::string& dir,
                                           const char* path_env);

// The error text for a program that resolve_program did not find.
std::string missing_program_error(const std::string& program);

}  // namespace telmor::platform
