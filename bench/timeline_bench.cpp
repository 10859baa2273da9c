// The C++ work of one streamed chunk in the timeline alone, late in a long answer of paragraphs,
// lists and code. The chunk's cost with the whole page mounted, by session length, list length
// and block length, is chat_page_chunk_bench.
#include <benchmark/benchmark.h>

#include <memory>

#include "base/log/logger.hpp"
#include "chat/send/plan.hpp"
#include "chat/state/contexts.hpp"
#include "chat/ws/dispatch.hpp"
#include "pages/chat/timeline/message_list.hpp"
#include "pages/chat/timeline/timeline_demo.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

struct Setup {
    chat::ChatStore store;
    MessageListProps list;
};
struct ProviderProps {
    std::shared_ptr<Setup> setup;
    friend bool operator==(const ProviderProps&, const ProviderProps&) = default;
};
ui::Element Provider(const ProviderProps& p) {
    ui::provide_context(p.setup->store);
    return ui::component(MessageList, p.setup->list);
}

// A store holding one demo session of `messages` messages and the timeline's props over it.
std::shared_ptr<Setup> make_setup(ui::Root& root, std::size_t messages) {
    auto setup = std::make_shared<Setup>();
    auto& s = setup->store;
    s.sessions = root.signal(std::vector<api::ChatSession>{});
    s.active_session = root.signal(std::optional<std::string>{});
    s.ws_connected = root.signal(true);
    s.error_banner = root.signal(std::optional<std::string>{});
    s.workflow_contexts = root.signal(chat::WorkflowContexts{});
    s.session_states = root.signal(chat::SessionSignals{});
    s.request_sessions = root.signal(chat::RequestSessions{});
    s.ws_handle = root.signal(std::optional<api::WsHandle>{});
    s.session_owner = std::make_shared<chat::SessionSignalOwner>();
    ScrollController scroll{root.signal(std::optional<ui::ElementHandle>{}), root.signal(true),
                            root.signal(false), root.signal(true)};
    setup->list = {demo::kDemoSession,         scroll,
                   root.signal(0.0),           root.signal(0.0),
                   root.signal(std::string()), root.signal(false)};
    auto access = s.access();
    access.edit_or_create_session(demo::kDemoSession, [&](chat::SessionState& state) {
        state.messages = demo::generated_session(messages);
    });
    return setup;
}

// One chunk of a few bytes late in a long answer: after `range(0)` chunks of the same answer
// (paragraphs, lists and code, as an agent writes). Flat when a chunk's cost does not depend on
// the answer before it.
void BM_TimelineChunkLateInAnswer(benchmark::State& bench) {
    log::set_filter(*log::Filter::parse("warn"));
    const auto before = static_cast<std::size_t>(bench.range(0));
    ui::Root root;
    auto setup = make_setup(root, 50);
    auto& s = setup->store;
    auto access = s.access();
    const std::string rid = chat::plan_send(access, demo::kDemoSession, "go", {}).turn->request_id;
    ui::testing::TestUi ui;
    ui.mount(ui::component(Provider, ProviderProps{setup}));
    ui.settle();
    const std::string unit =
        "Some words of the answer with `code`.\n\n- one\n- two\n\n```js\nconst x = 1;\n```\n\n";
    std::size_t at = 0;
    auto next_chunk = [&] {
        std::string text = unit.substr(at, 4);
        at = (at + 4) % unit.size();
        return chat::ChatEvent{chat::event::Chunk{rid, std::move(text)}};
    };
    for (std::size_t i = 0; i < before; ++i) {
        (void)chat::dispatch_event(access, next_chunk());
        if (i % 64 == 0)
            ui.settle();
    }
    ui.settle();
    // The answer keeps growing while measured: at most a few thousand more chunks.
    for (auto _ : bench) {
        auto result = chat::dispatch_event(access, next_chunk());
        benchmark::DoNotOptimize(result);
        ui.settle();
    }
    bench.SetLabel(std::to_string(before) + " chunks before");
}
BENCHMARK(BM_TimelineChunkLateInAnswer)
    ->Arg(5000)
    ->Arg(50000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace telmor::pages
