#pragma once

#include <string>
#include <vector>

#include "util/result.hpp"

namespace telmor::updater {

// How a program run to completion ended, with what it wrote.
struct ProgramRun {
    bool succeeded = false;  // exited with status 0 (a signal or any other status is a failure)
    int exit_status = -1;    // -1 when ended by a signal
    std::string out;
    std::string err;
};

// Runs `program` (looked up in PATH) with `args`, standard input from /dev/null, and waits for
// it while collecting both outputs. Fails only when it cannot be started. Blocking.
util::Result<ProgramRun> run_program(const std::string& program,
                                     const std::vector<std::string>& args);

}  // namespace telmor::updater
