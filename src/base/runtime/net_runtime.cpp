/*
 * Runs one io_context on a pool of worker threads; a work guard keeps run() from returning until
 * destruction.
 */
#include "base/runtime/net_runtime.hpp"

namespace telmor::rt {

NetRuntime::NetRuntime(unsigned threads) : work_(context_.get_executor()) {
    // Zero threads would leave no thread to run the context, so at least one is started.
    if (threads == 0)
        threads = 1;
    for (unsigned i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { context_.run(); });
    }
}

NetRuntime::~NetRuntime() {
    // Releasing the guard and stopping the context lets each thread's run() return, so the joins
    // below can finish.
    work_.reset();
    context_.stop();
    for (auto& t : threads_)
        t.join();
}

NetRuntime& net() {
    static NetRuntime runtime(3);
    return runtime;
}

}  // namespace telmor::rt
