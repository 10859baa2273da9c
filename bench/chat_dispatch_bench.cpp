// Cost of applying one streamed chunk to the chat store while other sessions hold long
// transcripts: it must not grow with the transcript or with the other sessions.
#include <benchmark/benchmark.h>

#include "base/log/logger.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "chat/send/plan.hpp"
#include "chat/state/signal_store.hpp"
#include "chat/ws/dispatch.hpp"
#include "ui/reactive/runtime.hpp"

namespace telmor::chat {
namespace {

// Message `i` of a filler transcript alternates by parity: even indices are user messages holding
// one 200-byte text segment, and odd ones are assistant messages that also carry a finished tool
// call. For example, `i = 3` gives id "m-3", role "assistant" and two segments.
UiMessage filler(std::size_t i) {
    UiMessage m;
    m.id = "m-" + std::to_string(i);
    m.role = i % 2 == 0 ? "user" : "assistant";
    m.segments.emplace_back(TextSegment{std::string(200, 'x')});
    if (i % 2 == 1) {
        m.segments.emplace_back(
            ToolCallSegment{12, "read_file", R"({"path":"/w/a.rs"})", "ok", ToolCallStatus::Done});
    }
    m.created_at = 1;
    return m;
}

SessionState transcript(std::size_t messages) {
    SessionState s;
    // The two spare slots let up to two messages be appended later without the vector
    // reallocating.
    s.messages.reserve(messages + 2);
    for (std::size_t i = 0; i < messages; ++i)
        s.messages.push_back(filler(i));
    return s;
}

// There are 20 other sessions of 1000 messages each, plus a "hot" session whose length is range 0.
// `plan_send` starts a turn on "hot", and every iteration dispatches the same chunk naming that
// turn's request id.
void BM_DispatchChunkPlainStore(benchmark::State& bench) {
    // Only warnings and above pass, so lower-level log lines stay out of the timed cost.
    log::set_filter(*log::Filter::parse("warn"));
    PlainChatStore store;
    const auto hot_size = static_cast<std::size_t>(bench.range(0));
    for (int i = 0; i < 20; ++i)
        store.session_states["other-" + std::to_string(i)] = transcript(1000);
    store.session_states["hot"] = transcript(hot_size);
    const std::string rid = plan_send(store, "hot", "go", {}).turn->request_id;
    const ChatEvent chunk = event::Chunk{rid, "token "};
    for (auto _ : bench) {
        auto result = dispatch_event(store, chunk);
        benchmark::DoNotOptimize(result);
    }
    bench.SetLabel(std::to_string(hot_size) + " messages, 20 x 1000 others");
}
BENCHMARK(BM_DispatchChunkPlainStore)->Arg(1000)->Arg(5000)->Arg(20000);

// The same chunk through the signal-backed store, with one reader per session (as each chat
// pane is) and the framework's flush that re-runs the dirty ones.
void BM_DispatchChunkSignalStore(benchmark::State& bench) {
    log::set_filter(*log::Filter::parse("warn"));
    struct NoHandle {};
    rt::TestUiLoop loop;
    ui::Root root;
    // Each field of `Signals` is a fresh root signal holding an empty or default value.
    // `NoHandle`, an empty struct, is the store's handle type parameter.
    SignalStoreAccess<NoHandle>::Signals signals{root.signal(SessionSignals{}),
                                                 root.signal(RequestSessions{}),
                                                 root.signal(std::optional<std::string>{}),
                                                 root.signal(true),
                                                 root.signal(std::optional<NoHandle>{}),
                                                 std::make_shared<SessionSignalOwner>()};
    SignalStoreAccess<NoHandle> store(signals);
    const auto hot_size = static_cast<std::size_t>(bench.range(0));
    // Creates or replaces the session `id` with a transcript of `size` messages through the
    // store's own edit path, so the signals are set up as the store sets them.
    auto add = [&](const std::string& id, std::size_t size) {
        store.edit_or_create_session(id, [&](SessionState& s) { s = transcript(size); });
    };
    for (int i = 0; i < 20; ++i)
        add("other-" + std::to_string(i), 1000);
    add("hot", hot_size);
    std::size_t renders = 0;
    // There is one effect per session, reading only that session's signal. With 21 sessions, a
    // re-run count near 1 per chunk means only the hot pane re-ran, and 21 means every pane did.
    for (const auto& [id, sig] : signals.session_states.peek()) {
        root.effect([sig = sig, &renders] {
            ++renders;
            benchmark::DoNotOptimize(sig.read().messages.size());
        });
    }
    const std::string rid = plan_send(store, "hot", "go", {}).turn->request_id;
    // Lets the effects' first runs and the setup settle, then zeroes `renders`, so only the
    // re-runs caused by the chunks are counted.
    loop.run_until_idle();
    renders = 0;
    const ChatEvent chunk = event::Chunk{rid, "token "};
    for (auto _ : bench) {
        auto result = dispatch_event(store, chunk);
        // Flushing inside the loop makes the re-runs each chunk triggers happen, and be timed, in
        // that iteration.
        ui::detail::Runtime::get().flush();
        benchmark::DoNotOptimize(result);
    }
    bench.counters["re-runs per chunk"] =
        benchmark::Counter(static_cast<double>(renders) / static_cast<double>(bench.iterations()));
    bench.SetLabel(std::to_string(hot_size) + " messages, 20 x 1000 others");
}
BENCHMARK(BM_DispatchChunkSignalStore)->Arg(1000)->Arg(5000)->Arg(20000);

}  // namespace
}  // namespace telmor::chat
