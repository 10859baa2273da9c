/*
 * Keeps idle HTTP connections per origin for reuse. take pops the newest one that is still open,
 * and give_back stores a finished one unless the origin is at its limit. A single timer on the
 * network runtime closes connections idle past limits_.idle_for. Every path holds mutex_ and drops
 * expired entries first. The sweep callback holds the pool weakly, so a pool that is gone ends it.
 */
#include "api/http_pool.hpp"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

#include "base/runtime/net_runtime.hpp"

namespace telmor::api {

bool HttpConnection::idle_and_open() {
    // A peek: nothing is taken from the connection.
    char byte = 0;
    // Non-blocking peek. 0 means the peer closed, a positive count means unexpected data, and
    // EAGAIN means the connection is open and quiet.
    const auto n = ::recv(socket.native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // Any other errno also makes the connection unusable.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

ConnectionPool::~ConnectionPool() {
    if (sweeper_)
        sweeper_->cancel();
}

std::shared_ptr<HttpConnection> ConnectionPool::take(const std::string& origin) {
    std::lock_guard lock(mutex_);
    close_expired_locked(Clock::now());
    auto it = idle_.find(origin);
    if (it == idle_.end())
        return nullptr;
    std::shared_ptr<HttpConnection> connection;
    // Tries the newest first and drops stale ones until an open one is found or the list runs out.
    while (!connection && !it->second.empty()) {
        connection = std::move(it->second.back().connection);
        it->second.pop_back();
        if (!connection->idle_and_open())
            connection.reset();  // closed here
    }
    // Erasing emptied lists keeps idle_ free of empty entries.
    if (it->second.empty())
        idle_.erase(it);
    return connection;
}

void ConnectionPool::give_back(const std::string& origin,
                               std::shared_ptr<HttpConnection> connection) {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    close_expired_locked(now);
    // operator[] may create an entry; it is erased again below if the connection is refused.
    auto& list = idle_[origin];
    if (!pool_takes_back(list.size(), limits_)) {
        if (list.empty())
            idle_.erase(origin);
        return;  // dropped here: the connection closes
    }
    // Appending at the back keeps each list oldest first, which take depends on.
    list.push_back({std::move(connection), now});
    arm_sweep_locked();
}

void ConnectionPool::close_expired_locked(Clock::time_point now) {
    for (auto it = idle_.begin(); it != idle_.end();) {
        auto& list = it->second;
        std::erase_if(list,
                      [&](const Idle& idle) { return idle_too_long(idle.since, now, limits_); });
        it = list.empty() ? idle_.erase(it) : std::next(it);
    }
}

void ConnectionPool::arm_sweep_locked() {
    // At most one wait is pending at a time.
    if (sweep_armed_ || idle_.empty())
        return;
    auto earliest = Clock::time_point::max();
    for (const auto& [origin, list] : idle_) {
        for (const auto& idle : list)
            earliest = std::min(earliest, idle.since);
    }
    if (!sweeper_)
        sweeper_.emplace(rt::net_executor());
    sweep_armed_ = true;
    // The timer fires when the oldest connection reaches idle_for. For example, connections given
    // back at 0 s and 5 s with idle_for 30 s make it fire at 30 s, close the first, and re-arm for
    // 35 s.
    sweeper_->expires_at(earliest + limits_.idle_for);
    sweeper_->async_wait([weak = weak_from_this()](boost::system::error_code ec) {
        // The destructor's cancel arrives here as an error and ends the chain.
        if (ec)
            return;
        auto pool = weak.lock();
        if (!pool)
            return;
        std::lock_guard lock(pool->mutex_);
        // Cleared before re-arming, or arm_sweep_locked would return at once.
        pool->sweep_armed_ = false;
        pool->close_expired_locked(Clock::now());
        pool->arm_sweep_locked();
    });
}

}  // namespace telmor::api
