#pragma once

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

struct EnsureServerTimings {
    std::chrono::milliseconds check_interval{200};
    int checks = 50;
    std::chrono::milliseconds alive_timeout{2000};
};

// Finds a live local agent or starts one ("<binary> node start --channel nightly", detached, so
// it outlives us and is never our zombie) and waits for its socket. Returns the socket path, or
// "Server not available within 10 seconds".
rt::Task<util::Result<std::string>> ensure_server(EnsureServerTimings timings = {});

}  // namespace telmor::api
