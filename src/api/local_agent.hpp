#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/runtime/task.hpp"
#include "util/result.hpp"

namespace telmor::api {

// The release channel of this build; it names the agent's instance folder and executable.
inline constexpr const char* agent_channel = "nightly";

// $HOME/.telmor/instances/nightly/socket, or none without HOME.
std::optional<std::string> socket_path();
// The socket path when something exists there (not necessarily listening).
std::optional<std::string> read_socket_file();
// $HOME/.telmor/bin/telmor-nightly, else $HOME/.telmor/bin/telmor, else the bare "telmor".
std::string find_server_binary();

// Whether a Unix-domain connection to `path` succeeds; closed at once, nothing sent. Gives up
// (false) after `timeout`.
rt::Task<bool> socket_is_alive(std::string path,
                               std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));

// Starts the agent as this program does: "<find_server_binary()> node start --channel nightly",
// detached (it outlives us and is never our zombie). Blocking (fork and exec): its process id, or
// why it could not be started.
util::Result<pid_t> start_local_agent();

// The agent this program started (at start-up, or after an update) and so may stop again: none
// until then.
std::optional<pid_t> own_agent();
void set_own_agent(std::optional<pid_t> pid);

// The process that listens on the Unix socket `path` (its peer credentials), or none when no
// connection succeeds. Does not wait: a listener too busy to take the connection answers 0
// (alive, owner unknown).
std::optional<pid_t> socket_owner(const std::string& path);

struct EnsureServerTimings {
    std::chrono::milliseconds check_interval{200};
    int checks = 50;
    std::chrono::milliseconds alive_timeout{2000};
};

// Finds a live local agent or starts one ("<binary> node start --channel nightly", detached, so
// it outlives us and is never our zombie) and waits for its socket. Starts none while the agent
// this program started is still running (slower to listen than the wait): it waits for that one.
// Returns the socket path, or "Server not available within 10 seconds".
rt::Task<util::Result<std::string>> ensure_server(EnsureServerTimings timings = {});

}  // namespace telmor::api
