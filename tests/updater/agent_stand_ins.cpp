#include "agent_stand_ins.hpp"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "release_fixture.hpp"

namespace telmor::test {

ListeningSocket::ListeningSocket(std::filesystem::path path) : path_(std::move(path)) {
    // Creates the parent directories so that bind can succeed under a fresh, empty HOME.
    std::filesystem::create_directories(path_.parent_path());
    // SOCK_CLOEXEC keeps this descriptor out of the child processes the tests start.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr is zero-initialised, so copying at most one byte less than the buffer keeps sun_path
    // NUL-terminated.
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    // Any failed step leaves fd_ at -1, which ok() reports. Connections wait in the backlog of 64
    // because nothing ever accepts them.
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 64) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
}

// The socket file is unlinked even when setup failed; the result of unlink is ignored.
ListeningSocket::~ListeningSocket() {
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(path_.c_str());
}

namespace {

// Puts dir ahead of the existing PATH so its systemctl shadows the real one. If PATH is unset,
// /usr/bin:/bin is used instead.
std::string path_with(const std::string& dir) {
    const char* old = std::getenv("PATH");
    return dir + ":" + (old ? old : "/usr/bin:/bin");
}

}  // namespace

// Members initialise in declaration order: dir_ exists before path_with reads it, and path_value_
// is set before path_ uses it.
FakeSystemctl::FakeSystemctl(bool unit_exists, int restart_exit)
    : path_value_(path_with(dir_.path())), path_("PATH", path_value_) {
    // The script logs its arguments to dir/calls and then switches on $2, because $1 is --user.
    // cat exits 0 or 1 depending on unit_exists. restart prints "unit failed" unless restart_exit
    // is 0, then exits with restart_exit. Every other subcommand exits 0.
    write_text(std::filesystem::path(dir_.path()) / "systemctl",
               "#!/bin/sh\n"
               "echo \"$*\" >> " +
                   sh_quote(dir_.path() + "/calls") +
                   "\n"
                   "case \"$2\" in\n"
                   "  cat) exit " +
                   std::string(unit_exists ? "0" : "1") +
                   " ;;\n"
                   "  restart) [ " +
                   std::to_string(restart_exit) + " = 0 ] || echo unit failed >&2; exit " +
                   std::to_string(restart_exit) +
                   " ;;\n"
                   "  *) exit 0 ;;\n"
                   "esac\n",
               true);
}

std::string FakeSystemctl::calls() const {
    return read_text(std::filesystem::path(dir_.path()) / "calls");
}

InstalledAgentStandIn::InstalledAgentStandIn(const std::string& home) : home_(home) {
    // The Python agent removes any stale socket file before binding, records its pid, and then
    // sleeps in signal.pause. On SIGTERM it unlinks the socket and exits 0.
    write_text(std::filesystem::path(home) / ".telmor/bin/telmor-nightly",
               "#!/usr/bin/env python3\n"
               "import os, signal, socket, sys\n"
               "home = os.environ['HOME']\n"
               "path = home + '/.telmor/instances/nightly/socket'\n"
               "os.makedirs(os.path.dirname(path), exist_ok=True)\n"
               "if os.path.exists(path):\n"
               "    os.unlink(path)\n"
               "s = socket.socket(socket.AF_UNIX)\n"
               "s.bind(path)\n"
               "s.listen(64)\n"
               "def stop(*_):\n"
               "    os.unlink(path)\n"
               "    sys.exit(0)\n"
               "signal.signal(signal.SIGTERM, stop)\n"
               "with open(home + '/agent-pids', 'a') as f:\n"
               "    f.write(str(os.getpid()) + '\\n')\n"
               "while True:\n"
               "    signal.pause()\n",
               true);
}

InstalledAgentStandIn::~InstalledAgentStandIn() {
    // Each recorded pid gets SIGTERM, including agents that have already exited; the result of
    // kill is ignored.
    for (pid_t pid : started())
        ::kill(pid, SIGTERM);
}

std::vector<pid_t> InstalledAgentStandIn::started() const {
    std::vector<pid_t> pids;
    std::ifstream in(std::filesystem::path(home_) / "agent-pids");
    // Reads numbers until extraction fails, so a missing file yields an empty list.
    for (long pid = 0; in >> pid;)
        pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

}  // namespace telmor::test
