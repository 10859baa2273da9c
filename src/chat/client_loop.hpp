#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "api/agent_client.hpp"
#include "base/runtime/task.hpp"
#include "ui/hooks.hpp"
#include "ui/signal.hpp"

namespace telmor::chat {

// Runs `loop` with a copy of the client in `client`, and again with each client written there
// later. Only the current client's loop runs: writing a new client ends the previous loop (it
// is never resumed), and so does the component's unmount. Call at a fixed place in render.
template <typename F>
requires std::is_invocable_r_v<rt::Task<void>, F&, api::AgentClient> void use_client_loop(
    ui::Signal<api::AgentClient> client, F loop) {
    ui::use_effect([client, loop]() -> std::function<void()> {
        auto running = std::make_shared<rt::TaskHandle>(
            rt::spawn(rt::ui_executor(), [loop, copy = client.read()]() mutable -> rt::Task<void> {
                co_await loop(std::move(copy));
            }));
        return [running] { running->cancel(); };
    });
}

}  // namespace telmor::chat
