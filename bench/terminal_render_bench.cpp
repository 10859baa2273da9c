// Rendering a full 50 × 160 terminal screen to HTML, and feeding the emulator.
#include <benchmark/benchmark.h>

#include <string>

#include "terminal/screen_emulator.hpp"
#include "terminal/screen_html.hpp"

using namespace telmor::terminal;

namespace {

// A busy screen: every row holds coloured, bold and plain runs and characters to escape, the
// way a coloured directory listing or a compiler's diagnostics look.
std::string busy_screen_bytes() {
    std::string out;
    for (int row = 0; row < 50; ++row) {
        out += "\x1b[" + std::to_string(row + 1) + ";1H";
        for (int run = 0; run < 8; ++run) {
            out += "\x1b[" + std::to_string(31 + (row + run) % 7) + "m";
            if (run % 3 == 0)
                out += "\x1b[1m";
            out += "src/<file>&\"x\"";
            out += "\x1b[0m  ";
        }
    }
    return out;
}

std::string plain_screen_bytes() {
    std::string out;
    for (int row = 0; row < 50; ++row) {
        out += "\x1b[" + std::to_string(row + 1) + ";1H" +
               std::string(160, static_cast<char>('a' + row % 26));
    }
    return out;
}

void render_full_screen(benchmark::State& state, const std::string& bytes) {
    ScreenEmulator emulator(50, 160);
    emulator.feed(bytes);
    ScreenSnapshot snapshot;
    emulator.snapshot_into(snapshot);
    std::size_t size = 0;
    for (auto _ : state) {
        auto html = render_screen(snapshot);
        size = html.size();
        benchmark::DoNotOptimize(html);
    }
    state.counters["html_bytes"] = static_cast<double>(size);
}

void BM_RenderBusyScreen(benchmark::State& state) {
    render_full_screen(state, busy_screen_bytes());
}
void BM_RenderPlainScreen(benchmark::State& state) {
    render_full_screen(state, plain_screen_bytes());
}

// What one batch costs besides feeding: copying the screen out of the emulator and rendering.
void BM_SnapshotAndRenderBusyScreen(benchmark::State& state) {
    ScreenEmulator emulator(50, 160);
    emulator.feed(busy_screen_bytes());
    ScreenSnapshot snapshot;
    for (auto _ : state) {
        emulator.snapshot_into(snapshot);
        auto html = render_screen(snapshot);
        benchmark::DoNotOptimize(html);
    }
}

// Feeding a flood of text that wraps and scrolls a 50 × 160 screen.
void BM_FeedScrollingText(benchmark::State& state) {
    ScreenEmulator emulator(50, 160);
    const std::string chunk(4096, 'x');
    for (auto _ : state) {
        emulator.feed(chunk);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}

}  // namespace

BENCHMARK(BM_RenderBusyScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RenderPlainScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SnapshotAndRenderBusyScreen)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FeedScrollingText)->Unit(benchmark::kMicrosecond);
