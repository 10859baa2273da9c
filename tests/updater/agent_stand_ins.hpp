#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace telmor::test {

// A Unix socket that accepts connections (they wait in its backlog) while it lives.
class ListeningSocket {
  public:
    explicit ListeningSocket(std::filesystem::path path);
    ~ListeningSocket();
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;
    bool ok() const { return fd_ >= 0; }

  private:
    std::filesystem::path path_;
    int fd_ = -1;
};

// A stand-in for the user's service manager, first on PATH while it lives: `systemctl --user cat
// UNIT` succeeds when the test says the unit exists, `restart` exits with `restart_exit` (saying
// why on standard error when it fails); every call is recorded.
class FakeSystemctl {
  public:
    explicit FakeSystemctl(bool unit_exists, int restart_exit = 0);
    std::string calls() const;

  private:
    TempDir dir_;
    std::string path_value_;
    ScopedEnv path_;
};

// The agent as the client starts it, installed at $HOME/.telmor/bin/telmor-nightly: it listens on
// the agent's socket, appends its pid to $HOME/agent-pids, and on SIGTERM removes its socket and
// ends. Every one still running is stopped when this goes.
class InstalledAgentStandIn {
  public:
    explicit InstalledAgentStandIn(const std::string& home);
    ~InstalledAgentStandIn();
    InstalledAgentStandIn(const InstalledAgentStandIn&) = delete;
    InstalledAgentStandIn& operator=(const InstalledAgentStandIn&) = delete;
    // The pids of the agents started so far, in order.
    std::vector<pid_t> started() const;

  private:
    std::string home_;
};

}  // namespace telmor::test
