#include <benchmark/benchmark.h>

#include "api/ws_connection.hpp"
#include "api/ws_decode.hpp"
#include "support/raw_server.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"

namespace telmor::api {
namespace {

const std::string chunk_frame =
    R"({"type":"chunk","request_id":"6f1c2a9e-3b8d-4c1e-9f7a-2d5b8e0c4a11","data":{"text":"Here is the next part of the answer, a few words long."}})";

// Decoding alone: text to WsMessage to ChatEvent.
void BM_DecodeChunkFrame(benchmark::State& state) {
    for (auto _ : state) {
        auto message = decode_ws_message(chunk_frame);
        ChatEvent event = parse_ws_message(std::move(*message));
        benchmark::DoNotOptimize(event);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeChunkFrame);

// The whole path: frames from a server over the Unix socket, read, decoded and queued by the
// reader task, taken by a UI task.
void BM_ChunkFramesThroughConnection(benchmark::State& state) {
    constexpr int batch = 2000;
    test::TempDir dir;
    const std::string path = dir.path() + "/agent.sock";
    test::WsUnixServer server(path, [](test::WsPeer& peer) {
        while (peer.read()) {  // each ping asks for one batch
            for (int i = 0; i < batch; ++i)
                peer.send(chunk_frame);
        }
    });
    rt::TestUiLoop loop;
    auto conn = test::run_task(loop, connect("unix://" + path));
    if (!conn || !conn->ok()) {
        state.SkipWithError("connect failed");
        return;
    }
    auto& events = (*conn)->events;
    (void)test::run_task(loop, events.receive());  // Connected
    // One UI task takes a whole batch, as the chat engine's connection loop would.
    auto take_batch = [&events]() -> rt::Task<int> {
        int got = 0;
        for (int i = 0; i < batch; ++i) {
            auto event = co_await events.receive();
            if (!event)
                break;
            got += std::holds_alternative<events::Chunk>(*event) ? 1 : 0;
        }
        co_return got;
    };
    for (auto _ : state) {
        (void)test::run_task(loop, (*conn)->handle.ping());
        auto got = test::run_task(loop, take_batch());
        if (!got || *got != batch) {
            state.SkipWithError("lost frames");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_ChunkFramesThroughConnection)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
}  // namespace telmor::api
