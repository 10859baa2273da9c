#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "util/result.hpp"

namespace telmor::api {

// Starts `program` (a path, or a name looked up in PATH) with `args` as a process of its own
// session whose parent is not us (double fork): it outlives us and never stays our zombie.
// Standard output and error go to /dev/null, standard input, environment and working directory
// are inherited, and no other descriptor of ours leaks into it. Returns its process id, or the
// reason it could not be started (exec failures included).
util::Result<pid_t> spawn_detached(const std::string& program,
                                   const std::vector<std::string>& args);

// Our environment as a start needs it, copied by the caller. Work that starts a program on
// another thread takes this copy along instead of reading the environment there: the process
// environment may change (setenv) meanwhile, and reading it while it changes is a data race.
struct SpawnEnvironment {
    std::vector<std::string> variables;  // "NAME=value", in the environment's order

    static SpawnEnvironment current();
    // The value of `name`, if set.
    const char* get(std::string_view name) const;
};

// As above, with the given environment: the program is looked up in its PATH and gets its
// variables; the process environment is not read.
util::Result<pid_t> spawn_detached(const std::string& program, const std::vector<std::string>& args,
                                   const SpawnEnvironment& environment);

}  // namespace telmor::api
