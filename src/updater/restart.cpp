#include "updater/restart.hpp"

#include <fmt/format.h>

#include <unistd.h>

#include <cstdlib>

#include "api/local_agent.hpp"
#include "api/spawn_detached.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/blocking.hpp"
#include "base/runtime/time.hpp"
#include "updater/log_target.hpp"
#include "updater/predecessor.hpp"
#include "updater/process.hpp"

#ifndef TELMOR_AGENT_RESTART_COMMAND
#define TELMOR_AGENT_RESTART_COMMAND ""
#endif

namespace telmor::updater {

namespace {

using util::fail;

void log_outcome(std::string_view what, const util::Result<ProgramRun>& run) {
    if (!run) {
        LOG_WARN(log_target, fmt::format("{} failed: {}", what, run.error()));
    } else if (!run->succeeded) {
        LOG_WARN(log_target, fmt::format("{} non-zero exit: {}", what, run->err));
    } else {
        LOG_INFO(log_target, fmt::format("{} succeeded, backend should be restarting", what));
    }
}

// Signals the agent's service to restart; every outcome is only logged.
void signal_restart(const std::string& unit, const std::string& fallback_command) {
    auto exists = run_program("systemctl", {"--user", "cat", unit});
    if (exists && exists->succeeded) {
        log_outcome("systemctl restart", run_program("systemctl", {"--user", "restart", unit}));
        return;
    }
    if (fallback_command.empty()) {
        LOG_INFO(log_target,
                 "No agent service unit and no restart command: the agent is not restarted",
                 log::field("service", unit));
        return;
    }
    log_outcome("Agent restart command", run_program("/bin/sh", {"-c", fallback_command}));
}

}  // namespace

std::string home_dir() {
    const char* home = std::getenv("HOME");
    return home ? home : "/tmp";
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
    const std::string unit = fmt::format("{}-{}.service", options.unit_prefix, channel);
    LOG_INFO(log_target, "Restarting backend service",
             log::field("service", fmt::format("user/{}/{}", *uid, unit)));
    auto signal = [unit, command = options.fallback_command] { signal_restart(unit, command); };
    co_await rt::run_blocking(signal);

    bool socket_seen = false;
    for (int attempt = 1; attempt <= options.attempts; ++attempt) {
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
    if (!socket_seen) {
        LOG_WARN(log_target, "No socket file found after restart — server may not have started");
        co_return fail("Server socket file not found after restart");
    }
    LOG_ERROR(log_target, fmt::format("Backend failed health check after {} attempts — update "
                                      "installed but backend may be down",
                                      options.attempts));
    co_return util::Unit{};
}

std::filesystem::path bundle_executable(const std::filesystem::path& bundle) {
    return bundle / "telmor-client";
}

util::Result<pid_t> relaunch(const std::filesystem::path& bundle) {
    const auto program = bundle_executable(bundle);
    LOG_INFO(log_target, "Relaunching desktop app", log::field("app", program.string()));
    // spawn_detached returns only after the new program's image has replaced the child. The new
    // program waits for us to end before it claims anything we still hold.
    return api::spawn_detached(program.string(), {predecessor_argument(::getpid())});
}

}  // namespace telmor::updater
