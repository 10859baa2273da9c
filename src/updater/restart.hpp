#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <string>

#include "base/runtime/task.hpp"
#include "util/result.hpp"

namespace telmor::updater {

// The HOME environment variable, else "/tmp".
std::string home_dir();

// The user id from `id -u`. Blocking.
util::Result<std::string> current_uid();

struct RestartOptions {
    // The agent's systemd user unit of a channel is "<unit_prefix>-<channel>.service".
    std::string unit_prefix = "telmor-server";
    // Run through /bin/sh when no such unit exists; empty = nothing to run.
    std::string fallback_command;
    int attempts = 5;
    std::chrono::milliseconds pause{2000};
};

// The build's configuration of the above.
RestartOptions default_restart_options();

// Asks the service manager to restart the agent (its outcome only logged), then waits up to
// `attempts` pauses for the agent's socket to accept a connection, looking for the socket file
// at every attempt. Fails when the socket file never appeared; a socket that never answers is
// logged as an error and still succeeds.
rt::Task<util::Result<void>> restart_agent_service(std::string channel, RestartOptions options);

// The executable inside an installed bundle.
std::filesystem::path bundle_executable(const std::filesystem::path& bundle);

// Starts the executable of the installed bundle as a process of its own and returns once it is
// running (its program image loaded), or the reason it could not be started. The new program is
// told to wait for this one to end (predecessor.hpp).
util::Result<pid_t> relaunch(const std::filesystem::path& bundle);

}  // namespace telmor::updater
