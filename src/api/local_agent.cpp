#include "api/local_agent.hpp"

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>

#include "api/deadline.hpp"
#include "api/spawn_detached.hpp"
#include "base/home_dir.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/blocking.hpp"
#include "base/runtime/timers.hpp"
#include "base/runtime/tuple_awaitable.hpp"

namespace telmor::api {

namespace {

constexpr const char* target = "telmor::api::client";
using local = asio::local::stream_protocol;

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

rt::Task<bool> try_connect(std::string path, std::chrono::milliseconds timeout) {
    auto executor = co_await asio::this_coro::executor;
    auto socket = std::make_shared<local::socket>(executor);
    Deadline deadline(executor, timeout, closes(socket));
    auto [ec] = co_await socket->async_connect(local::endpoint(path), rt::tuple_awaitable);
    co_return !ec && !deadline.expired();
}

// When a process started: field 22 of /proc/<pid>/stat, in clock ticks since boot. None when
// there is no such process or it has ended (a zombie waits only to be reaped). Tells a process
// from a later one that got its reused id.
std::optional<unsigned long long> process_start_time(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
    const auto name_end = stat.rfind(')');
    if (name_end == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string state;
    fields >> state;
    if (state.empty() || state == "Z" || state == "X")
        return std::nullopt;
    std::string skipped;
    for (int field = 4; field < 22; ++field)
        fields >> skipped;
    unsigned long long start = 0;
    if (!(fields >> start))
        return std::nullopt;
    return start;
}

// The agent this program started, with its start time (none when it had already ended when it
// was recorded).
struct OwnAgent {
    pid_t pid = 0;  // 0 for none: process ids are positive
    std::optional<unsigned long long> start;
};
std::mutex own_agent_mutex;
OwnAgent own_agent_record;

// The agent we started, while it is still running (it may not listen yet).
std::optional<pid_t> own_agent_running() {
    std::lock_guard lock(own_agent_mutex);
    const auto& own = own_agent_record;
    if (own.pid <= 0 || !own.start || process_start_time(own.pid) != own.start)
        return std::nullopt;
    return own.pid;
}

// Held by a start from its check to its record: two at once (the boot and the connection loop)
// would both find no agent of ours yet.
std::mutex start_mutex;

struct StartOutcome {
    util::Result<pid_t> pid;
    bool already_running = false;  // `pid` is the agent we started earlier, still running
};

// A plain coroutine function (not a lambda): its parameters live in its own frame. It runs on
// the blocking pool and may outlive the task that started it, so it reads nothing shared but
// the record of our agent (under its lock): the environment comes as a copy. It records the
// agent it starts itself, so the record holds even when the task that asked is gone.
rt::Task<StartOutcome> start_agent(std::string binary, SpawnEnvironment environment) {
    std::lock_guard lock(start_mutex);
    // An agent we started that is still coming up would find no live socket either and race
    // the new one for it: wait for it instead.
    if (auto running = own_agent_running())
        co_return StartOutcome{*running, true};
    auto spawned =
        spawn_detached(binary, {"node", "start", "--channel", agent_channel}, environment);
    if (spawned)
        set_own_agent(*spawned);
    co_return StartOutcome{std::move(spawned), false};
}

}  // namespace

std::optional<std::string> socket_path() {
    auto home = home_dir();
    if (!home)
        return std::nullopt;
    return fmt::format("{}/.telmor/instances/{}/socket", *home, agent_channel);
}

std::optional<std::string> read_socket_file() {
    auto path = socket_path();
    if (!path || !exists(*path))
        return std::nullopt;
    return path;
}

std::string find_server_binary() {
    if (auto home = home_dir()) {
        for (auto candidate : {fmt::format("{}/.telmor/bin/telmor-{}", *home, agent_channel),
                               fmt::format("{}/.telmor/bin/telmor", *home)}) {
            if (exists(candidate))
                return candidate;
        }
    }
    return "telmor";
}

util::Result<pid_t> start_local_agent() {
    return spawn_detached(find_server_binary(), {"node", "start", "--channel", agent_channel});
}

std::optional<pid_t> own_agent() {
    std::lock_guard lock(own_agent_mutex);
    const pid_t pid = own_agent_record.pid;
    return pid > 0 ? std::optional<pid_t>(pid) : std::nullopt;
}

void set_own_agent(std::optional<pid_t> pid) {
    OwnAgent own{pid.value_or(0), std::nullopt};
    if (own.pid > 0)
        own.start = process_start_time(own.pid);
    std::lock_guard lock(own_agent_mutex);
    own_agent_record = own;
}

std::optional<pid_t> socket_owner(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path))
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return std::nullopt;
    std::optional<pid_t> owner;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
        ucred credentials{};
        socklen_t size = sizeof(credentials);
        const bool known = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0;
        owner = known ? credentials.pid : 0;
    } else if (errno == EAGAIN) {
        // Something listens, too busy to take the connection: alive, but not known to be ours.
        owner = 0;
    }
    ::close(fd);
    return owner;
}

rt::Task<bool> socket_is_alive(std::string path, std::chrono::milliseconds timeout) {
    // An over-long path cannot be a socket address; asio would throw instead of failing.
    if (path.size() >= sizeof(sockaddr_un::sun_path))
        co_return false;
    co_return co_await rt::run_on(rt::net_executor(), try_connect(std::move(path), timeout));
}

rt::Task<util::Result<std::string>> ensure_server(EnsureServerTimings timings) {
    LOG_DEBUG(target, "[ENSURE-SERVER] Checking for existing socket");
    if (auto path = read_socket_file()) {
        LOG_DEBUG(target, "[ENSURE-SERVER] Socket file found, checking alive",
                  log::field("path", *path));
        if (co_await socket_is_alive(*path, timings.alive_timeout)) {
            LOG_INFO(target, "[ENSURE-SERVER] Server already running");
            co_return *path;
        }
        LOG_DEBUG(target, "[ENSURE-SERVER] Stale socket file");
    } else {
        LOG_DEBUG(target, "[ENSURE-SERVER] No socket file found");
    }

    const std::string binary = find_server_binary();
    // Forking and waiting for exec take a moment: not on the UI thread.
    SpawnEnvironment environment = SpawnEnvironment::current();
    auto [spawned, already_running] = co_await rt::run_on(
        rt::blocking_pool().get_executor(), start_agent(binary, std::move(environment)));
    if (already_running) {
        LOG_INFO(target, "[ENSURE-SERVER] The server we started is still starting — waiting for it",
                 log::field("pid", *spawned));
    } else if (spawned) {
        LOG_INFO(target, "[ENSURE-SERVER] Spawned server process", log::field("pid", *spawned));
    } else {
        LOG_INFO(target,
                 fmt::format(
                     "[ENSURE-SERVER] Could not spawn server ({}): {} — waiting for external node",
                     binary, spawned.error()));
    }

    for (int check = 0; check < timings.checks; ++check) {
        co_await rt::sleep_for(timings.check_interval);
        auto path = read_socket_file();
        // g++ 12 miscompiles co_await inside a short-circuit condition: keep it a statement.
        bool alive = false;
        if (path)
            alive = co_await socket_is_alive(*path, timings.alive_timeout);
        if (alive) {
            LOG_INFO(target, "[ENSURE-SERVER] Server ready",
                     log::field("waited_ms", static_cast<long long>(
                                                 (check + 1) * timings.check_interval.count())));
            co_return *path;
        }
    }
    co_return util::fail("Server not available within 10 seconds");
}

}  // namespace telmor::api
