/*
 * Restarts the agent after an install and confirms it answers. restart_agent_service first looks
 * up the user id. Then, on the blocking pool, it gathers RestartFacts: whether a systemd user unit
 * exists, whether a fallback command is set, and who owns the agent's socket. choose_restart_way
 * picks one way, and it is carried out. The service then polls for the socket file and a live
 * answer a fixed number of times. The rest supports relaunching the desktop app with arguments
 * naming the old process to wait for and the agent it owns.
 */
#include "updater/restart.hpp"

#include <fmt/format.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "api/local_agent.hpp"
#include "api/spawn_detached.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/blocking.hpp"
#include "base/runtime/timers.hpp"
#include "base/white_space.hpp"
#include "updater/log_target.hpp"
#include "updater/predecessor.hpp"
#include "updater/process.hpp"

#ifndef TELMOR_AGENT_RESTART_COMMAND
// Empty by default, so with no command given at build time there is no fallback command and the
// Command way is never chosen.
#define TELMOR_AGENT_RESTART_COMMAND ""
#endif

namespace telmor::updater {

namespace {

using util::fail;

// Whether a program run restarted the agent; every outcome is logged as well.
util::Result<void> outcome_of(std::string_view what, const util::Result<ProgramRun>& run) {
    if (!run) {
        LOG_WARN(log_target, fmt::format("{} failed: {}", what, run.error()));
        return fail(fmt::format("{} failed: {}", what, run.error()));
    }
    if (!run->succeeded) {
        LOG_WARN(log_target, fmt::format("{} non-zero exit: {}", what, run->err));
        // The log keeps standard error as is; the returned message trims its surrounding white
        // space.
        return fail(fmt::format("{} non-zero exit: {}", what, trim_white_space(run->err)));
    }
    LOG_INFO(log_target, fmt::format("{} succeeded, backend should auto-restart", what));
    return {};
}

// Stops `running` (when given) and waits for it to end, so that the new agent does not find the
// old one's socket alive, then starts the installed agent as this program does at start-up.
util::Result<void> stop_and_start(std::optional<pid_t> running,
                                  std::chrono::milliseconds stop_limit) {
    if (running) {
        // ESRCH means the agent already exited, which is not an error; the wait still follows.
        if (::kill(*running, SIGTERM) != 0 && errno != ESRCH)
            return fail(fmt::format("the agent (pid {}) could not be stopped: {}", *running,
                                    std::strerror(errno)));
        if (!wait_for_exit(*running, stop_limit))
            return fail(fmt::format("the agent (pid {}) did not stop", *running));
        LOG_INFO(log_target, "Backend stopped", log::field("pid", *running));
    }
    auto started = api::start_local_agent();
    if (!started)
        return fail(fmt::format("the installed agent could not be started: {}", started.error()));
    // The new agent's pid is recorded as this process's own agent, the value relaunch passes on.
    api::set_own_agent(*started);
    LOG_INFO(log_target, "Installed backend started", log::field("pid", *started));
    return {};
}

// Blocking: runs programs and waits for the old agent to end.
util::Result<void> restart_agent(const std::string& service, const std::string& unit,
                                 const RestartOptions& options) {
    RestartFacts facts;
    auto exists = run_program("systemctl", {"--user", "cat", unit});
    // A systemctl that cannot run or that fails counts as no unit.
    facts.unit_exists = exists && exists->succeeded;
    facts.has_command = !options.fallback_command.empty();
    facts.self = ::getpid();
    // Without a socket file, answering stays empty and the choice is StartOnly unless a unit or
    // command exists.
    if (auto socket = api::read_socket_file())
        facts.answering = api::socket_owner(*socket);
    const auto way = choose_restart_way(facts);
    if (way == RestartWay::ServiceUnit || way == RestartWay::Command ||
        way == RestartWay::StopAndStart)
        LOG_INFO(log_target, "Sending SIGTERM to backend", log::field("service", service));
    switch (way) {
        case RestartWay::ServiceUnit:
            return outcome_of("systemctl restart",
                              run_program("systemctl", {"--user", "restart", unit}));
        case RestartWay::Command:
            return outcome_of("Agent restart command",
                              run_program("/bin/sh", {"-c", options.fallback_command}));
        case RestartWay::StopAndStart:
            return stop_and_start(facts.answering, options.stop_limit);
        case RestartWay::StartOnly:
            LOG_INFO(log_target, "No backend answers: starting the installed one");
            return stop_and_start(std::nullopt, options.stop_limit);
        case RestartWay::NotPossible:
            break;
    }
    return fail(
        "the process answering on its socket could not be identified, and there is no service "
        "unit or restart command for it");
}

}  // namespace

// Checked in fixed priority: a service unit beats a command, which beats signalling the socket's
// owner. With no unit, no command, an owner pid of 500 and self 400, the result is StopAndStart.
// An owner equal to self, or not positive, gives NotPossible.
RestartWay choose_restart_way(const RestartFacts& facts) {
    if (facts.unit_exists)
        return RestartWay::ServiceUnit;
    if (facts.has_command)
        return RestartWay::Command;
    if (!facts.answering)
        return RestartWay::StartOnly;
    // The agent usually outlives the client that started it: whatever answers on the agent's
    // socket is the agent, unless it cannot be named or is this very process.
    if (*facts.answering > 0 && *facts.answering != facts.self)
        return RestartWay::StopAndStart;
    return RestartWay::NotPossible;
}

util::Result<std::string> current_uid() {
    auto run = run_program("id", {"-u"});
    if (!run)
        return fail(fmt::format("Failed to run `id -u`: {}", run.error()));
    if (!run->succeeded)
        return fail("id -u returned non-zero");
    std::string out = run->out;
    const auto first = out.find_first_not_of(" \t\r\n");
    const auto last = out.find_last_not_of(" \t\r\n");
    // Leading and trailing blanks and newlines are trimmed, so "501\n" gives "501"; all-blank
    // output gives an empty string.
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

RestartOptions default_restart_options() {
    RestartOptions options;
    options.fallback_command = TELMOR_AGENT_RESTART_COMMAND;
    return options;
}

rt::Task<util::Result<void>> restart_agent_service(std::string channel, RestartOptions options) {
    auto find_uid = [] { return current_uid(); };
    auto uid = co_await rt::run_blocking(find_uid);
    if (!uid)
        co_return fail(uid.error());
    // With a prefix "p", channel "nightly" and uid 501, unit is "p-nightly.service" and service is
    // "user/501/p-nightly.service".
    const std::string unit = fmt::format("{}-{}.service", options.unit_prefix, channel);
    // options is captured by reference; it lives in this coroutine's frame across the co_await.
    auto restart = [service = fmt::format("user/{}/{}", *uid, unit), unit, &options] {
        return restart_agent(service, unit, options);
    };
    auto restarted = co_await rt::run_blocking(restart);
    if (!restarted) {
        // The old agent would go on answering: no wait could tell the new one is running.
        LOG_ERROR(log_target, fmt::format("Agent not restarted: {}", restarted.error()));
        co_return fail(
            fmt::format("Installed, but the agent was not restarted: {}", restarted.error()));
    }

    bool socket_seen = false;
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
        // Each attempt waits first, so the agent gets at least one pause before the first check.
        co_await rt::sleep_for(options.pause);
        // Looked for at every attempt: a restarting agent removes its socket and makes it anew.
        auto socket = api::read_socket_file();
        if (!socket) {
            LOG_WARN(log_target, "No socket file yet", log::field("attempt", attempt));
            continue;
        }
        socket_seen = true;
        LOG_INFO(log_target, "Health check via Unix socket", log::field("attempt", attempt),
                 log::field("path", *socket));
        if (co_await api::socket_is_alive(*socket)) {
            LOG_INFO(log_target, "Backend healthy after restart", log::field("attempt", attempt));
            co_return util::Unit{};
        }
        LOG_WARN(log_target, "Backend not healthy yet", log::field("attempt", attempt));
    }
    // Never seeing a socket file is a failure. A socket that never answers as healthy only logs an
    // error and still yields success.
    if (!socket_seen) {
        LOG_WARN(log_target, "No socket file found after restart — server may not have started");
        co_return fail("Server socket file not found after restart");
    }
    LOG_ERROR(log_target, fmt::format("Backend failed health check after {} attempts — update "
                                      "installed but backend may be down",
                                      options.attempts));
    co_return util::Unit{};
}

std::string own_agent_argument(pid_t pid) {
    return fmt::format("--own-agent-pid={}", pid);
}

// Called with main's arguments; when --own-agent-pid= is absent or malformed, set_own_agent is not
// called.
void adopt_own_agent(int argc, char** argv) {
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (auto pid = pid_argument(args, "--own-agent-pid="))
        api::set_own_agent(*pid);
}

std::filesystem::path bundle_executable(const std::filesystem::path& bundle) {
    return bundle / "telmor-client";
}

util::Result<pid_t> relaunch(const std::filesystem::path& bundle) {
    const auto program = bundle_executable(bundle);
    LOG_INFO(log_target, "Relaunching desktop app", log::field("app", program.string()));
    // spawn_detached returns only after the new program's image has replaced the child. The new
    // program waits for us to end before it claims anything we still hold.
    std::vector<std::string> args{predecessor_argument(::getpid())};
    if (auto own = api::own_agent())
        args.push_back(own_agent_argument(*own));
    return api::spawn_detached(program.string(), args);
}

}  // namespace telmor::updater
