// Actions over the Unix socket against a minimal in-process server, and WebSocket frames decoded
// into events.
#include <benchmark/benchmark.h>
#include <glib.h>
#include <time.h>

#include <optional>

#include "api/agent_client.hpp"
#include "platform/glib_ui_loop.hpp"
#include "support/raw_server.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace telmor::api {
namespace {

// CPU seconds this process has used, on all its threads.
double process_cpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Runs a UI task to its end on the test's loop.
struct OnTestLoop {
    rt::TestUiLoop loop;
    template <typename T>
    std::optional<T> run(rt::Task<T> task) {
        return test::run_task(loop, std::move(task));
    }
};

// Runs a UI task to its end on the program's loop, in a GLib context of its own, as GTK's is.
struct OnProgramsLoop {
    struct Context {
        GMainContext* context = g_main_context_new();
        Context() { g_main_context_push_thread_default(context); }
        ~Context() {
            g_main_context_pop_thread_default(context);
            g_main_context_unref(context);
        }
    } context;
    platform::GlibUiLoop loop;
    template <typename T>
    std::optional<T> run(rt::Task<T> task) {
        std::optional<T> result;
        auto handle = rt::spawn(rt::UiExecutor(loop),
                                [&result, t = std::move(task)]() mutable -> rt::Task<void> {
                                    result.emplace(co_await std::move(t));
                                });
        while (!result)
            g_main_context_iteration(context.context, TRUE);
        return result;
    }
};

template <typename Loop>
void BM_ActionOverUnixSocket(benchmark::State& state) {
    test::TempDir dir;
    const std::string path = dir.path() + "/agent.sock";
    const auto reply = test::http_reply(
        200, R"({"success":true,"data":{"branch":"main","staged":[]},"duration_ms":1})");
    auto server = test::RawHttpServer::on_unix(path, [&](const std::string&) { return reply; });
    Loop loop;
    AgentClient client;
    client.socket = path;
    const Json params = {{"cwd", "/work/project"}};
    const double process_start = process_cpu();
    const double server_start = server->thread_cpu_seconds();
    for (auto _ : state) {
        auto result = loop.run(client.action("git.status", params));
        if (!result || !result->ok()) {
            state.SkipWithError("action failed");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
    // Everything but the in-process server's thread: the caller, the UI loop and the network
    // threads, kernel time included.
    const double client_cpu =
        (process_cpu() - process_start) - (server->thread_cpu_seconds() - server_start);
    state.counters["client_cpu_us"] =
        benchmark::Counter(client_cpu * 1e6 / static_cast<double>(state.iterations()));
}
// Process CPU time: client, network threads and the in-process server together.
BENCHMARK(BM_ActionOverUnixSocket<OnTestLoop>)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_ActionOverUnixSocket<OnProgramsLoop>)->MeasureProcessCPUTime()->UseRealTime();

// One pass of a remote poll (the node switcher's: "node.list", then the health data) over plain
// HTTP to an in-process server on the loopback.
void BM_RemotePollCycle(benchmark::State& state) {
    const auto action_reply = test::http_reply(200, R"({"success":true,"data":{"nodes":[]}})");
    const auto health_reply = test::http_reply(200, R"({"version":"1.0.0","os":"linux"})");
    auto server = test::RawHttpServer::on_tcp([&](const std::string& request) {
        return request.starts_with("GET") ? health_reply : action_reply;
    });
    rt::TestUiLoop loop;
    const AgentClient client = AgentClient::remote(server->url(), "key");
    const double process_start = process_cpu();
    const double server_start = server->thread_cpu_seconds();
    for (auto _ : state) {
        auto listed = test::run_task(loop, client.action("node.list", Json::object()));
        auto health = test::run_task(loop, client.health_data());
        if (!listed || !listed->ok() || !health || !*health) {
            state.SkipWithError("poll failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    const double client_cpu =
        (process_cpu() - process_start) - (server->thread_cpu_seconds() - server_start);
    state.counters["client_cpu_us"] =
        benchmark::Counter(client_cpu * 1e6 / static_cast<double>(state.iterations()));
    state.counters["connections"] = benchmark::Counter(static_cast<double>(server->connections()) /
                                                       static_cast<double>(state.iterations()));
}
BENCHMARK(BM_RemotePollCycle)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace telmor::api
