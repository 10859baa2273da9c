/*
 * Provides the single four-thread pool for blocking work, created on first call.
 */
#include "base/runtime/blocking.hpp"

namespace telmor::rt {

asio::thread_pool& blocking_pool() {
    static asio::thread_pool pool(4);
    return pool;
}

}  // namespace telmor::rt
