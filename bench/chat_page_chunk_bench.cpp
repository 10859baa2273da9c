// The C++ work of one streamed chunk with the chat page mounted as the window shows it: the
// sidebar listing the sessions, one pane with the session open (its timeline and composer), and
// the answer's last block already longer than the streamed conversion's cut (256 KiB). From the
// event to the batch for the page. It must grow neither with the session's length, nor with the
// number of sessions in the list, nor with the answer's length.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/log/logger.hpp"
#include "chat/send/plan.hpp"
#include "chat/ws/dispatch.hpp"
#include "pages/chat/chat_fixture.hpp"
#include "pages/chat/page/chat_page.hpp"
#include "pages/chat/timeline/timeline_demo.hpp"

namespace telmor::pages {
namespace {

// Past the 256 KiB the streamed conversion keeps its cheap path for.
constexpr std::int64_t kLongBlockKiB = 300;
constexpr auto kLongBlockBytes = static_cast<std::size_t>(kLongBlockKiB) * 1024;

struct StreamingPage {
    testing::ChatFixture page;
    std::string request_id;
    std::size_t ops = 0;

    // `messages` messages in the open session, `sessions` in the list, and a turn running whose
    // answer holds one paragraph of `block_bytes`.
    StreamingPage(std::size_t messages, std::size_t sessions, std::size_t block_bytes) {
        page.setup->layout = pane_grid::PaneNode::leaf(1, demo::kDemoSession);
        page.setup->sessions.push_back(testing::session_of(demo::kDemoSession, "claude-sonnet-4"));
        for (std::size_t i = 1; i < sessions; ++i) {
            page.setup->sessions.push_back(
                testing::session_of("bench-" + std::to_string(i), "claude-sonnet-4"));
        }
        page.ui.host().on_apply([this](const ui::MutationBatch& batch) { ops += batch.size(); });
        page.mount([] { return ui::component(ChatPage); });
        page.edit_session(demo::kDemoSession, [&](chat::SessionState& state) {
            state.messages = demo::generated_session(messages);
        });
        auto access = page.store().access();
        request_id = chat::plan_send(access, demo::kDemoSession, "go", {}).turn->request_id;
        page.ui.settle();
        // The block arrives in pieces of 4 KiB, as a fast agent's frames would.
        std::string words;
        while (words.size() < 4096)
            words += "lorem ipsum ";
        for (std::size_t sent = 0; sent < block_bytes; sent += words.size()) {
            (void)chat::dispatch_event(access, chat::event::Chunk{request_id, words});
            page.ui.settle();
        }
    }

    // One chunk of a few bytes that continues the paragraph.
    void chunk() {
        auto access = page.store().access();
        auto result = chat::dispatch_event(access, chat::event::Chunk{request_id, "tok "});
        benchmark::DoNotOptimize(result);
        page.ui.settle();
    }
};

void report(benchmark::State& bench, StreamingPage& page, std::size_t batches_before) {
    const auto chunks = static_cast<double>(bench.iterations());
    bench.counters["ops_per_chunk"] = static_cast<double>(page.ops) / chunks;
    bench.counters["batches_per_chunk"] =
        static_cast<double>(page.page.ui.host().batches() - batches_before) / chunks;
}

// By session length (range 0), sessions in the list (range 1) and the answer's block before the
// chunk (range 2, KiB). Past the cut the block's conversion costs milliseconds a chunk and hides
// what the sidebar and the timeline cost, so each sweep also runs with a block below the cut.
void BM_PageChunk(benchmark::State& bench) {
    log::set_filter(*log::Filter::parse("warn"));
    const auto messages = static_cast<std::size_t>(bench.range(0));
    const auto sessions = static_cast<std::size_t>(bench.range(1));
    const auto block = static_cast<std::size_t>(bench.range(2)) * 1024;
    StreamingPage page(messages, sessions, block);
    page.ops = 0;
    const std::size_t batches_before = page.page.ui.host().batches();
    for (auto _ : bench)
        page.chunk();
    report(bench, page, batches_before);
    bench.SetLabel(std::to_string(messages) + " messages, " + std::to_string(sessions) +
                   " sessions, " + std::to_string(block / 1024) + " KiB block");
}
BENCHMARK(BM_PageChunk)
    ->ArgsProduct({{50, 5000, 20000}, {10}, {16, kLongBlockKiB}})
    ->ArgsProduct({{50}, {10000, 50000}, {16, kLongBlockKiB}})
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

// By the length of the answer's block before the chunk (range 0, KiB): below and past the cut.
void BM_PageChunkByBlock(benchmark::State& bench) {
    log::set_filter(*log::Filter::parse("warn"));
    const auto block = static_cast<std::size_t>(bench.range(0)) * 1024;
    StreamingPage page(50, 10, block);
    page.ops = 0;
    const std::size_t batches_before = page.page.ui.host().batches();
    for (auto _ : bench)
        page.chunk();
    report(bench, page, batches_before);
    bench.SetLabel(std::to_string(block / 1024) + " KiB block before");
}
// 15 and 440 KiB: an answer of 5,000 and of 150,000 chunks of 3 bytes.
BENCHMARK(BM_PageChunkByBlock)
    ->Arg(15)
    ->Arg(16)
    ->Arg(300)
    ->Arg(440)
    ->Arg(1024)
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace telmor::pages
