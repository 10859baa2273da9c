#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace telmor::test {

// Polls `condition` until it holds or `limit` passes; true when it held. For conditions another
// thread or process makes true; the limit only bounds a failing test.
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace telmor::test
