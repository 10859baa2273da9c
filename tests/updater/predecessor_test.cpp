// The relaunched program's wait for the one that launched it: what it reads from its arguments,
// and that the wait ends only once the earlier process no longer holds what it had.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include "updater/predecessor.hpp"

namespace telmor::updater {
namespace {

using namespace std::chrono_literals;

TEST(Predecessor, TheArgumentNamesAProcessOnlyWhenWellFormed) {
    struct Case {
        std::vector<std::string_view> args;
        std::optional<pid_t> pid;
    };
    const Case cases[] = {
        {{"--wait-for-pid=4242"}, 4242},
        {{"--other", "--wait-for-pid=77"}, 77},
        {{}, std::nullopt},
        {{"--wait-for-pid"}, std::nullopt},
        {{"--wait-for-pid="}, std::nullopt},
        {{"--wait-for-pid=12x"}, std::nullopt},
        {{"--wait-for-pid=-5"}, std::nullopt},
        {{"--wait-for-pid=0"}, std::nullopt},
        {{"--wait-for-pid=1"}, std::nullopt},  // init never ends
        {{"--wait-for-pid=99999999999999999999"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(predecessor_from_args(c.args), c.pid)
            << (c.args.empty() ? "(none)" : c.args.back());
    }
    const std::string made = predecessor_argument(31337);
    const std::vector<std::string_view> round{made};
    EXPECT_EQ(predecessor_from_args(round), 31337);
}

// A child process listening on a TCP port until told to end; it is not collected, so once it
// ends it stays a zombie, as a relaunched program's predecessor does until its parent looks.
class ListeningChild {
  public:
    ListeningChild() {
        int up[2], down[2];
        if (::pipe(up) != 0 || ::pipe(down) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(up[0]);
            ::close(down[1]);
            const int s = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            socklen_t len = sizeof addr;
            int port = -1;
            if (::bind(s, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(s, 4) == 0 &&
                ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
                port = ntohs(addr.sin_port);
            (void)!::write(up[1], &port, sizeof port);
            char c;
            (void)!::read(down[0], &c, 1);  // EOF: the test let go
            ::_exit(0);
        }
        ::close(up[1]);
        ::close(down[0]);
        release_ = down[1];
        if (::read(up[0], &port_, sizeof port_) != sizeof port_)
            port_ = -1;
        ::close(up[0]);
    }
    ~ListeningChild() {
        end();
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    ListeningChild(const ListeningChild&) = delete;
    ListeningChild& operator=(const ListeningChild&) = delete;

    pid_t pid() const { return pid_; }
    int port() const { return port_; }
    void end() {
        if (release_ >= 0)
            ::close(release_);
        release_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int port_ = -1;
    int release_ = -1;
};

// Whether this process can listen on `port` now, as a relaunched program's automation does.
bool can_listen_on(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok =
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(s, 1) == 0;
    ::close(s);
    return ok;
}

TEST(Predecessor, TheWaitEndsOnlyOnceTheEarlierProcessHasLetGoOfItsPort) {
    ListeningChild earlier;
    ASSERT_GT(earlier.pid(), 0);
    ASSERT_GT(earlier.port(), 0);
    EXPECT_FALSE(wait_for_exit(earlier.pid(), 50ms));
    EXPECT_FALSE(can_listen_on(earlier.port()));
    earlier.end();
    // Not collected: a zombie counts as ended, and its port is free.
    EXPECT_TRUE(wait_for_exit(earlier.pid(), 20s));
    EXPECT_TRUE(can_listen_on(earlier.port()));
}

TEST(Predecessor, AProcessThatIsGoneIsNotWaitedFor) {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_TRUE(wait_for_exit(pid, 20s));
}

TEST(Predecessor, MainWaitsOnlyForAnotherNamedProcess) {
    std::string own = predecessor_argument(::getpid());
    std::string name = "telmor-client";
    char* with_own[] = {name.data(), own.data(), nullptr};
    EXPECT_FALSE(wait_for_predecessor(2, with_own).has_value());
    char* none[] = {name.data(), nullptr};
    EXPECT_FALSE(wait_for_predecessor(1, none).has_value());

    ListeningChild earlier;
    ASSERT_GT(earlier.pid(), 0);
    earlier.end();
    std::string other = predecessor_argument(earlier.pid());
    char* with_other[] = {name.data(), other.data(), nullptr};
    const auto waited = wait_for_predecessor(2, with_other);
    ASSERT_TRUE(waited.has_value());
    EXPECT_EQ(waited->pid, earlier.pid());
    EXPECT_TRUE(waited->ended);
}

}  // namespace
}  // namespace telmor::updater
