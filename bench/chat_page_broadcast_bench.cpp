// The C++ work of one message the agent broadcasts into an open session, with the chat page
// mounted as the window shows it (sidebar, one pane with the session's timeline and composer):
// from the event to the batch for the page. It must not grow with the session's length, idle or
// while a turn streams (the message then goes in front of the answer). The session keeps
// growing by one message per iteration, as it does when messages are broadcast one at a time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "base/log/logger.hpp"
#include "chat/send/plan.hpp"
#include "chat/ws/dispatch.hpp"
#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/page/chat_page.hpp"
#include "pages/chat/timeline/timeline_demo.hpp"

namespace telmor::pages {
namespace {

// By session length (range 0) and whether a turn streams (range 1).
void BM_PageBroadcastMessage(benchmark::State& bench) {
    // The two log lines per message cost the same at any length: left out, so that the figure is
    // the work that could grow with the session.
    log::set_filter(*log::Filter::parse("error"));
    const auto messages = static_cast<std::size_t>(bench.range(0));
    const bool streaming = bench.range(1) != 0;
    testing::ChatFixture page;
    page.setup->layout = pane_grid::PaneNode::leaf(1, demo::kDemoSession);
    page.setup->sessions.push_back(testing::session_of(demo::kDemoSession, "claude-sonnet-4"));
    std::size_t ops = 0;
    page.ui.host().on_apply([&](const ui::MutationBatch& batch) { ops += batch.size(); });
    page.mount([] { return ui::component(ChatPage); });
    page.edit_session(demo::kDemoSession, [&](chat::SessionState& state) {
        state.messages = demo::generated_session(messages);
    });
    auto access = page.store().access();
    if (streaming) {
        (void)chat::plan_send(access, demo::kDemoSession, "go", {});
        page.ui.settle();
    }
    std::uint64_t next = 0;
    auto broadcast = [&] {
        const std::string id = "broadcast-" + std::to_string(next++);
        auto result = chat::dispatch_event(
            access, chat::event::NewMessage{demo::kDemoSession, id, "assistant",
                                            "A message broadcast by the agent: " + id, std::nullopt,
                                            std::nullopt, std::nullopt});
        benchmark::DoNotOptimize(result);
        page.ui.settle();
    };
    // The first one indexes the session's ids, once.
    broadcast();
    ops = 0;
    for (auto _ : bench)
        broadcast();
    bench.counters["ops_per_message"] =
        static_cast<double>(ops) / static_cast<double>(bench.iterations());
    bench.SetLabel(std::to_string(messages) + " messages" + (streaming ? ", streaming" : ""));
}
BENCHMARK(BM_PageBroadcastMessage)
    ->ArgsProduct({{1000, 50000}, {0, 1}})
    ->Iterations(1000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace telmor::pages
