/*
 * Starts the dev agent as a child process and talks to it. The constructor builds node's arguments
 * and a copy of the environment with HOME pointing at the temporary directory, spawns the agent
 * with its stdout on a pipe, and keeps the first line it prints as JSON; port() and backend_port()
 * read from that. control() sends one HTTP request at a time over the Unix control socket, and
 * recorded_params() filters the recorded requests it returns. The destructor stops and reaps the
 * child.
 */
#include "support/dev_agent.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>

extern char** environ;

namespace telmor::test {

namespace {

const std::string agent_bin = std::string(TELMOR_SOURCE_DIR) + "/tools/dev-agent/bin/telmor";

// Returns the first of the two fixed paths that is executable, or an empty string, which
// available() takes as node missing.
std::string find_node() {
    for (const char* candidate : {"/usr/bin/node", "/usr/local/bin/node"}) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

// Reads one line from `fd`, waiting at most `timeout` in all.
std::optional<std::string> read_line(int fd, std::chrono::milliseconds timeout) {
    // One deadline for the whole line: each pass polls only for the time left, so a slow trickle
    // of bytes cannot stretch the wait past `timeout`.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char c;
        // One byte per read, so nothing after the newline is taken from the pipe; 0 means the
        // agent closed its stdout, for instance by exiting.
        const ssize_t n = ::read(fd, &c, 1);
        if (n <= 0)
            return std::nullopt;
        if (c == '\n')
            return line;
        line += c;
    }
}

}  // namespace

bool DevAgent::available() {
    return !find_node().empty() && ::access(agent_bin.c_str(), R_OK) == 0;
}

DevAgent::DevAgent(std::vector<std::string> extra_args, std::string command) {
    control_path_ = home() + "/control.sock";
    std::vector<std::string> args{find_node(), agent_bin};
    // The nightly channel is the one socket_path() expects under HOME.
    if (command == "node start") {
        args.insert(args.end(), {"node", "start", "--channel", "nightly"});
    } else {
        args.push_back(command);
    }
    args.insert(args.end(), {"--control", control_path_});
    args.insert(args.end(), extra_args.begin(), extra_args.end());

    std::vector<std::string> env_strings;
    // Every variable but HOME is passed on; HOME is then set to the temporary directory, so the
    // agent's files land there.
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "HOME=", 5) != 0)
            env_strings.emplace_back(*e);
    }
    env_strings.push_back("HOME=" + home());
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env_strings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    // With O_CLOEXEC only the end duplicated onto the agent's stdout reaches it. The parent then
    // closes its write end, so read_line sees end of file if the agent dies before printing.
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const int rc = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        // With no child, the destructor must neither signal nor wait.
        pid_ = -1;
        throw std::runtime_error(std::string("cannot start the dev agent: ") + std::strerror(rc));
    }
    auto line = read_line(out[0], std::chrono::seconds(30));
    ::close(out[0]);  // the agent ignores a closed stdout
    if (!line)
        throw std::runtime_error("the dev agent did not report ready");
    info_ = Json::parse(*line);
}

DevAgent::~DevAgent() {
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

std::optional<int> DevAgent::port() const {
    if (info_.contains("port") && info_["port"].is_number())
        return info_["port"].get<int>();
    return std::nullopt;
}

std::optional<int> DevAgent::backend_port() const {
    if (info_.contains("backend_port") && info_["backend_port"].is_number())
        return info_["backend_port"].get<int>();
    return std::nullopt;
}

// A fresh io_context and connection per call; 11 means HTTP/1.1, and only non-GET requests carry
// the dumped body, whose length prepare_payload sets.
Json DevAgent::control(const std::string& method, const std::string& path, const Json& body) const {
    namespace asio = boost::asio;
    namespace http = boost::beast::http;
    asio::io_context io;
    asio::local::stream_protocol::socket socket(io);
    socket.connect(asio::local::stream_protocol::endpoint(control_path_));
    http::request<http::string_body> req{http::string_to_verb(method), path, 11};
    req.set(http::field::host, "localhost");
    req.set(http::field::content_type, "application/json");
    if (method != "GET")
        req.body() = body.dump();
    req.prepare_payload();
    http::write(socket, req);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> res;
    http::read(socket, buffer, res);
    // EXPECT_EQ fails the test without returning, so the body is still parsed and handed back.
    EXPECT_EQ(res.result_int(), 200u) << method << " " << path << ": " << res.body();
    return Json::parse(res.body(), nullptr, false);
}

std::vector<Json> recorded_params(const DevAgent& agent, const std::string& action,
                                  const RecordedFrom& from) {
    std::vector<Json> out;
    // Keeps, in the agent's order, requests to /api/action with a non-empty body, from the chosen
    // listener and over the transport when one is set; each matching body yields its "params", or
    // an empty object.
    auto answer = agent.control("GET", "/control/requests?listener=" + from.listener);
    for (const auto& request : answer["requests"]) {
        if (request["target"] != "/api/action" || request["body"].get<std::string>().empty())
            continue;
        if (!from.transport.empty() && request["transport"] != from.transport)
            continue;
        auto body = Json::parse(request["body"].get<std::string>());
        if (body.value("action", "") == action)
            out.push_back(body.value("params", Json::object()));
    }
    return out;
}

}  // namespace telmor::test
