/*
 * Runs chat start-up and the recovery reload as coroutines over the app context and chat store.
 * Boot goes in order: ensure_local_server (result unused), initial load, clear app.starting, then
 * the connection loop; recovery polls health with growing delays before the same initial load.
 */
#include "chat/engine/effects.hpp"

#include "base/log/logger.hpp"
#include "base/runtime/timers.hpp"
#include "chat/engine/initial_load.hpp"
#include "chat/ws/connection.hpp"

namespace telmor::chat {
namespace {
constexpr const char* kBoot = "telmor::chat::state::effects";
constexpr const char* kRecovery = "telmor::chat::ws::recovery";
}  // namespace

rt::Task<void> run_boot(AppContext app, ChatStore store,
                        ui::Signal<std::uint64_t> reload_generation, LoopTiming timing) {
    // The value from agent_transport() stays in this frame for the whole awaited boot, which
    // receives only a reference to what it points at.
    auto transport = agent_transport();
    auto booting =
        run_boot(std::move(app), std::move(store), reload_generation, timing, *transport);
    co_await std::move(booting);
}

rt::Task<void> run_boot(AppContext app, ChatStore store,
                        ui::Signal<std::uint64_t> reload_generation, LoopTiming timing,
                        LoopTransport& transport) {
    (void)co_await ensure_local_server(app, store, transport);

    LOG_INFO(kBoot, "[BOOT] Step 2: load_initial_data()");
    // app.starting stays set through the whole initial load and is cleared even when both lists
    // come back empty.
    co_await load_initial_data(app.client.peek(), app, store);
    app.starting.set(false);

    const auto sessions = store.sessions.peek().size();
    const auto projects = app.projects.peek().size();
    LOG_INFO(kBoot,
             sessions == 0 && projects == 0 ? "[BOOT] Initial data empty — server may be starting"
                                            : "[BOOT] Initial data loaded",
             log::field("session_count", sessions), log::field("project_count", projects));

    LOG_INFO(kBoot, "[BOOT] Step 3: starting WS reconnect loop");
    // Entered only once the initial data is in place; boot ends when this loop returns.
    co_await run_connection_loop(app, store, reload_generation, timing, transport);
}

rt::Task<void> run_recovery_reload(std::uint64_t generation, AppContext app, ChatStore store) {
    using namespace std::chrono_literals;
    LOG_INFO(kRecovery, "[RECOVERY] Starting health-check loop before data reload",
             log::field("generation", generation));
    for (int attempt = 1; attempt <= 5; ++attempt) {
        // Delays grow linearly, 500 to 2500 ms, 7.5 s of waiting in all before the fallback.
        const auto delay = attempt * 500ms;
        LOG_DEBUG(kRecovery, "[RECOVERY] Waiting before health check",
                  log::field("attempt", attempt),
                  log::field("delay_ms", static_cast<long long>(delay.count())));
        co_await rt::sleep_for(delay);
        // Read afresh on every attempt, so a client replaced during the wait is the one checked
        // and used for the reload.
        const auto client = app.client.peek();
        if (co_await client.health()) {
            LOG_INFO(kRecovery, "[RECOVERY] Server healthy — reloading data",
                     log::field("generation", generation), log::field("attempt", attempt));
            co_await load_initial_data(client, app, store);
            LOG_INFO(kRecovery, "[RECOVERY] Data reload complete",
                     log::field("session_count", store.sessions.peek().size()),
                     log::field("project_count", app.projects.peek().size()));
            co_return;
        }
        LOG_DEBUG(kRecovery, "[RECOVERY] Server not healthy yet", log::field("attempt", attempt));
    }
    LOG_WARN(kRecovery, "[RECOVERY] Server not healthy after 5 attempts — loading anyway");
    // After five failed checks the data is loaded anyway, with whichever client is current then.
    co_await load_initial_data(app.client.peek(), app, store);
    LOG_INFO(kRecovery, "[RECOVERY] Fallback reload done",
             log::field("session_count", store.sessions.peek().size()));
}

}  // namespace telmor::chat
