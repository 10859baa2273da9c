#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <utility>

#include "base/runtime/task.hpp"
#include "base/runtime/test_ui_loop.hpp"

namespace telmor::test {

// Runs `task` as a UI task on `loop` until it finishes (or `timeout` passes: then the test
// fails and the result is empty).
template <typename T>
std::optional<T> run_task(rt::TestUiLoop& loop, rt::Task<T> task,
                          std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::optional<T> result;
    auto handle =
        rt::spawn(loop.executor(), [&result, t = std::move(task)]() mutable -> rt::Task<void> {
            result.emplace(co_await std::move(t));
        });
    const bool done = loop.run_until([&] { return result.has_value(); }, timeout);
    EXPECT_TRUE(done) << "the task did not finish in time";
    return result;
}

}  // namespace telmor::test
