#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.hpp"
#include "support/temp_dir.hpp"

namespace telmor::test {

// The dev agent (tools/dev-agent) started for one test under a temporary HOME, with its control
// API on a Unix socket. The constructor returns once the agent reports ready (its socket exists
// by then); the destructor stops it.
class DevAgent {
  public:
    // `command`: "node start" (agent on the Unix socket) or "serve" (TCP listeners only).
    explicit DevAgent(std::vector<std::string> extra_args = {}, std::string command = "node start");
    ~DevAgent();
    DevAgent(const DevAgent&) = delete;
    DevAgent& operator=(const DevAgent&) = delete;

    // Whether node and the dev agent are there to be started.
    static bool available();

    const std::string& home() const { return home_.path(); }
    std::string socket_path() const { return home() + "/.telmor/instances/nightly/socket"; }
    // What the agent printed when ready: pid, socket, port, backend_port, ...
    const Json& info() const { return info_; }
    std::optional<int> port() const;
    std::optional<int> backend_port() const;

    // One request to the control API; the parsed JSON answer (the test fails on a transport
    // error or a status other than 200).
    Json control(const std::string& method, const std::string& path,
                 const Json& body = Json::object()) const;

  private:
    TempDir home_;
    std::string control_path_;
    pid_t pid_ = -1;
    Json info_;
};

// Which of the agent's recorded requests to read: those one listener received ("agent" for the
// agent's own listeners, "backend" for the account backend) and, when set, only those that came
// over one transport ("unix" or "tcp").
struct RecordedFrom {
    std::string listener = "agent";
    std::string transport;
};
inline RecordedFrom received_by(std::string listener) {
    return {std::move(listener), ""};
}
inline RecordedFrom sent_over(std::string transport) {
    return {"agent", std::move(transport)};
}

// The parameters of every request of `action` the agent recorded, in order.
std::vector<Json> recorded_params(const DevAgent& agent, const std::string& action,
                                  const RecordedFrom& from = {});

}  // namespace telmor::test
