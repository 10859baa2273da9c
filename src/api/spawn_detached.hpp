#pragma once

#include <sys/types.h>

#include <string>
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

}  // namespace telmor::api
