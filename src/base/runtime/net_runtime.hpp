#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>
#include <vector>

namespace telmor::rt {

namespace asio = boost::asio;

// The network runtime: one io_context run by a few worker threads. Sockets and timers live here;
// UI tasks that await them resume on the UI executor.
class NetRuntime {
  public:
    explicit NetRuntime(unsigned threads = 2);
    ~NetRuntime();
    NetRuntime(const NetRuntime&) = delete;
    NetRuntime& operator=(const NetRuntime&) = delete;

    asio::io_context& context() { return context_; }
    asio::any_io_executor executor() { return context_.get_executor(); }

  private:
    asio::io_context context_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    std::vector<std::thread> threads_;
};

// The process-wide network runtime, created on first use and stopped at exit.
NetRuntime& net();
inline asio::any_io_executor net_executor() {
    return net().executor();
}

}  // namespace telmor::rt
