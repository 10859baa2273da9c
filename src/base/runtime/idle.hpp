#pragma once

#include <boost/asio/async_result.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "base/runtime/task.hpp"
#include "base/runtime/ui_loop.hpp"

namespace telmor::rt {

// Resumes the awaiting UI task once the UI thread has nothing more urgent to do (see
// UiLoop::post_when_idle). UI thread only.
inline Task<void> until_idle() {
    auto initiation = [](auto handler) {
        auto holder = std::make_shared<decltype(handler)>(std::move(handler));
        ui_loop().post_when_idle([holder] {
            // Through the task's own executor: a task cancelled meanwhile is not resumed.
            asio::post(std::move(*holder));
        });
    };
    co_await asio::async_initiate<const asio::use_awaitable_t<>&, void()>(initiation,
                                                                          asio::use_awaitable);
}

}  // namespace telmor::rt
