#include "agent_stand_ins.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "release_fixture.hpp"

namespace telmor::test {

ListeningSocket::ListeningSocket(std::filesystem::path path) : path_(std::move(path)) {
    std::filesystem::create_directories(path_.parent_path());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path_.c_str(), sizeof addr.sun_path - 1);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 64) != 0) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
}

ListeningSocket::~ListeningSocket() {
    if (fd_ >= 0)
        ::close(fd_);
    ::unlink(path_.c_str());
}

namespace {

std::string path_with(const std::string& dir) {
    const char* old = std::getenv("PATH");
    return dir + ":" + (old ? old : "/usr/bin:/bin");
}

}  // namespace

FakeSystemctl::FakeSystemctl(bool unit_exists)
    : path_value_(path_with(dir_.path())), path_("PATH", path_value_) {
    write_text(std::filesystem::path(dir_.path()) / "systemctl",
               "#!/bin/sh\n"
               "echo \"$*\" >> " +
                   sh_quote(dir_.path() + "/calls") +
                   "\n"
                   "case \"$2\" in\n"
                   "  cat) exit " +
                   std::string(unit_exists ? "0" : "1") +
                   " ;;\n"
                   "  *) exit 0 ;;\n"
                   "esac\n",
               true);
}

std::string FakeSystemctl::calls() const {
    return read_text(std::filesystem::path(dir_.path()) / "calls");
}

}  // namespace telmor::test
