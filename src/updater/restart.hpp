#pragma once

#include <sys/types.h>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/runtime/task.hpp"
#include "util/result.hpp"

namespace telmor::updater {

// The user id from `id -u`. Blocking.
util::Result<std::string> current_uid();

struct RestartOptions {
    // The agent's systemd user unit of a channel is "<unit_prefix>-<channel>.service".
    std::string unit_prefix = "telmor-server";
    // Run through /bin/sh when no such unit exists; empty = nothing to run.
    std::string fallback_command;
    // How long a stopped agent may take to end.
    std::chrono::milliseconds stop_limit{10'000};
    int attempts = 5;
    std::chrono::milliseconds pause{2000};
};

// The build's configuration of the above.
RestartOptions default_restart_options();

// How the agent is made to run the newly installed executable.
enum class RestartWay {
    ServiceUnit,   // systemctl --user restart of its unit
    Command,       // the configured restart command
    StopAndStart,  // stop the agent answering on its socket, start the installed one as at
                   // start-up (whoever started the old one: an earlier run, another client)
    StartOnly,     // no agent answers: start the installed one as at start-up
    NotPossible,   // the agent answering cannot be told apart, with no unit or command
};

struct RestartFacts {
    bool unit_exists = false;
    bool has_command = false;
    // The process listening on the agent's socket (its peer credentials); 0 when something
    // listens but could not be identified; none when nothing answers.
    std::optional<pid_t> answering;
    pid_t self = 0;  // this process: a socket of our own is never an agent to stop
};

RestartWay choose_restart_way(const RestartFacts& facts);

// Makes the agent run the newly installed executable (see RestartWay), then waits up to
// `attempts` pauses for the agent's socket to accept a connection, looking for the socket file
// at every attempt. Fails when the agent could not be restarted (the old one would go on
// answering) or the socket file never appeared; a socket that never answers is logged as an
// error and still succeeds.
rt::Task<util::Result<void>> restart_agent_service(std::string channel, RestartOptions options);

// The relaunched program is handed the agent this program started, so that it can restart that
// agent after a later update too.
std::string own_agent_argument(pid_t pid);
// Takes the agent named among the program's arguments as this program's own.
void adopt_own_agent(int argc, char** argv);

// The executable inside an installed bundle.
std::filesystem::path bundle_executable(const std::filesystem::path& bundle);

// Starts the executable of the installed bundle as a process of its own and returns once it is
// running (its program image loaded), or the reason it could not be started. The new program is
// told to wait for this one to end (predecessor.hpp) and which agent this one started.
util::Result<pid_t> relaunch(const std::filesystem::path& bundle);

}  // namespace telmor::updater
