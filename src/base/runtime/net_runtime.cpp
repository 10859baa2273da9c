#include "base/runtime/net_runtime.hpp"

namespace telmor::rt {

NetRuntime::NetRuntime(unsigned threads)
    : context_(threads <= 1 ? 1 : static_cast<int>(threads)), work_(context_.get_executor()) {
    if (threads == 0)
        threads = 1;
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { context_.run(); });
    }
}

NetRuntime::~NetRuntime() {
    work_.reset();
    context_.stop();
    for (auto& t : threads_)
        t.join();
}

NetRuntime& net() {
    // One thread: an exchange's steps then follow one another on the thread that waits for the
    // sockets, instead of being handed between threads (each hand-off a wake-up in the kernel).
    // The work here is waiting, not computing; TLS and JSON parsing stay small.
    static NetRuntime runtime(1);
    return runtime;
}

}  // namespace telmor::rt
