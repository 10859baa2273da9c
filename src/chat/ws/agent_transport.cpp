/*
 * Adapts the agent client's WebSocket API to the connection loop's LoopTransport and
 * LoopConnection interfaces. AgentTransport opens a connection with api::connect and wraps a
 * successful result in an AgentConnection, which forwards event receipt and pings to the wrapped
 * api::WsConnection. Sleeping, probing the local socket file and ensuring the server go straight
 * to the matching runtime or api functions.
 */
#include "chat/ws/loop_transport.hpp"

#include "api/local_agent.hpp"

namespace telmor::chat {
namespace {

class AgentConnection final : public LoopConnection {
  public:
    explicit AgentConnection(api::WsConnection connection) : connection_(std::move(connection)) {}

    api::WsHandle handle() const override { return connection_.handle; }

    rt::Task<rt::Channel<ChatEvent>::Receipt> receive_until(
        rt::Clock::time_point deadline) override {
        co_return co_await connection_.events.receive_until(deadline);
    }

    rt::Task<bool> ping() override {
        auto sent = co_await connection_.handle.ping();
        co_return sent.ok();
    }

  private:
    api::WsConnection connection_;
};

class AgentTransport final : public LoopTransport {
  public:
    rt::Task<util::Result<std::unique_ptr<LoopConnection>>> connect(std::string url) override {
        auto opening = api::connect(std::move(url));
        auto result = co_await std::move(opening);
        if (!result.ok())
            co_return util::fail(std::move(result).error());
        std::unique_ptr<LoopConnection> connection =
            std::make_unique<AgentConnection>(std::move(*result));
        co_return std::move(connection);
    }

    rt::Task<void> sleep_for(std::chrono::milliseconds duration) override {
        co_await rt::sleep_for(duration);
    }

    rt::Task<LocalSocketProbe> probe_local_socket() override {
        // The probe starts with accepts false and tests liveness only when a socket file path was
        // read, so a missing file reports no path and false.
        LocalSocketProbe found{api::read_socket_file(), false};
        if (found.path)
            found.accepts = co_await api::socket_is_alive(*found.path);
        co_return found;
    }

    rt::Task<util::Result<std::string>> ensure_server() override {
        co_return co_await api::ensure_server();
    }
};

}  // namespace

std::unique_ptr<LoopTransport> agent_transport() {
    return std::make_unique<AgentTransport>();
}

}  // namespace telmor::chat
