// One refresh of the service log view as the window pays for it, over the dev agent: the answer
// to the two-second query (the newest 300 entries of a log of 100,000) arrives, the view renders
// again and the page receives the changes. Every answer is held at the agent, so each iteration
// times exactly one refresh: from its release to the newest entry standing in the page. The
// counter `page_ops` is what the page had to apply per refresh; it follows the new entries, not
// the length of the list.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "../tests/components/shell_fixture.hpp"
#include "components/context_panel/service_log_view.hpp"
#include "components/context_panel/text/log_entries.hpp"
#include "support/scoped_env.hpp"

namespace telmor::components {
namespace {

constexpr int kLogSize = 100000;
constexpr int kRefreshes = 20;

std::string message_of(int i) {
    return "handled request #" + std::to_string(i);
}

Json entry(int i) {
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "2026-01-%02dT%02d:%02d:%02d.000Z", 1 + i / 86400,
                  i / 3600 % 24, i / 60 % 60, i % 60);
    return {{"timestamp", stamp},
            {"level", i % 7 == 0 ? "ERROR" : "INFO"},
            {"target", "svc::server"},
            {"message", message_of(i)}};
}

// The agent's answer when the log's newest entry is `newest`: the newest 300.
Json held_answer(int newest, const std::string& hold) {
    Json logs = Json::array();
    for (int i = newest; i > newest - static_cast<int>(service_log_limit); --i)
        logs.push_back(entry(i));
    return {{"hold", hold}, {"body", {{"success", true}, {"data", {{"logs", std::move(logs)}}}}}};
}

ui::Element WebLogs() {
    ui::provide_context(ServiceLogSettings{std::chrono::milliseconds(1)});
    return ui::component(ServiceLogView, ServiceLogViewProps{"web"});
}

void BM_ServiceLogRefreshOf100000Entries(benchmark::State& state) {
    const int fresh = static_cast<int>(state.range(0));
    if (!test::DevAgent::available()) {
        state.SkipWithError("node or the dev agent is missing");
        return;
    }
    test::DevAgent agent;
    test::ScopedEnv home("HOME", agent.home());
    Json replies = Json::array();
    for (int r = 0; r < kRefreshes + 2; ++r)
        replies.push_back(held_answer(kLogSize - 1 + r * fresh, "r" + std::to_string(r)));
    agent.control("POST", "/control/replies",
                  Json{{"action", "telmor.logs.query"}, {"replies", std::move(replies)}});

    ui::testing::TestUi ui;
    std::size_t ops = 0;
    ui.host().on_apply([&](const ui::MutationBatch& batch) { ops += batch.size(); });
    auto setup = std::make_shared<testing::ShellSetup>();
    setup->client = api::AgentClient::local();
    ui.mount(testing::host(WebLogs, setup));

    int round = 0;
    // Lets answer `round` go; true once its newest entry is in the page.
    auto refresh = [&] {
        const std::string hold = "r" + std::to_string(round);
        // The agent's state changes post nothing to the loop: turn it in short slices.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (agent.control("GET", "/control/held")["held"].value(hold, 0) != 1) {
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            ui.loop().run_for(std::chrono::milliseconds(2));
        }
        ops = 0;
        const auto start = std::chrono::steady_clock::now();
        agent.control("POST", "/control/release", Json{{"hold", hold}});
        const auto newest = ui::testing::by_text(message_of(kLogSize - 1 + round * fresh));
        const bool shown =
            ui.run_until([&] { return ui.exists(newest); }, std::chrono::seconds(30));
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++round;
        return shown;
    };
    // The first answers fill the list. Seen here: the view's first query can be replaced by a
    // second one while the page starts (its answer is then dropped), so both go at once.
    agent.control("POST", "/control/release", Json{{"hold", "r0"}});
    agent.control("POST", "/control/release", Json{{"hold", "r1"}});
    if (!ui.run_until(
            [&] { return ui.exists(ui::testing::by_text(message_of(kLogSize - 1 + fresh))); },
            std::chrono::seconds(30))) {
        state.SkipWithError("the first answers were not shown");
        return;
    }
    round = 2;
    std::size_t total_ops = 0;
    for (auto _ : state) {
        if (!refresh()) {
            std::fprintf(stderr, "round %d held: %s rows %zu\n", round,
                         agent.control("GET", "/control/held").dump().c_str(),
                         ui.count(ui::testing::by_class("ctx-log-line")));
            state.SkipWithError("a refresh was not shown");
            break;
        }
        total_ops += ops;
    }
    state.counters["page_ops"] =
        benchmark::Counter(static_cast<double>(total_ops), benchmark::Counter::kAvgIterations);
    state.counters["rows"] = static_cast<double>(ui.count(ui::testing::by_class("ctx-log-line")));
    ui.unmount_and_drain();
}
BENCHMARK(BM_ServiceLogRefreshOf100000Entries)
    ->Arg(10)
    ->Arg(100)
    ->Iterations(kRefreshes)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace telmor::components
