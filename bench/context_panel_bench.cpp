// The context panel's hot paths: highlighting a 20,000-line file and classifying a 5,000-line
// diff (done once per load) and one refresh's work on a full log list.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "components/context_panel/text/file_text.hpp"
#include "components/context_panel/text/line_highlighter.hpp"
#include "components/context_panel/text/log_entries.hpp"

namespace telmor::components {
namespace {

// Cycles five kinds of line by `i % 5`: a comment, a `let` with a string and a number, an `if`
// with a hex literal, an empty line, and a function signature. For 20,000 lines that is 4,000 of
// each, every one ending in a newline.
std::string source_file(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        switch (i % 5) {
            case 0:
                text += "    // comment line " + std::to_string(i) + "\n";
                break;
            case 1:
                text += "    let value_" + std::to_string(i) + " = compute(\"text\", 42);\n";
                break;
            case 2:
                text += "    if value > 0x10 { return Some(value); }\n";
                break;
            case 3:
                text += "\n";
                break;
            default:
                text += "pub fn handler(request: &Request) -> Result<Response, Error> {\n";
        }
    }
    return text;
}

// Summing the highlighted sizes and passing the sum to `DoNotOptimize` keeps the splitting and
// highlighting from being dropped as unused.
void BM_HighlightFile20000Lines(benchmark::State& state) {
    const auto text = source_file(20000);
    for (auto _ : state) {
        auto lines = split_lines(text);
        std::size_t bytes = 0;
        for (const auto& line : lines)
            bytes += highlight_line(line, "rs").size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_HighlightFile20000Lines)->Unit(benchmark::kMillisecond);

void BM_DiffRows5000Lines(benchmark::State& state) {
    // A diff header comes first. A hunk header is added every 40 body lines; for example, at `i =
    // 40` it reads "@@ -40,40 +40,40 @@". Body lines are then prefixed "+", "-" and " " in turn by
    // `i % 3`.
    std::string text = "diff --git a/x.rs b/x.rs\n--- a/x.rs\n+++ b/x.rs\n";
    const auto body = split_lines(source_file(5000));
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (i % 40 == 0)
            text += "@@ -" + std::to_string(i) + ",40 +" + std::to_string(i) + ",40 @@\n";
        text += (i % 3 == 0 ? "+" : i % 3 == 1 ? "-" : " ") + body[i] + "\n";
    }
    for (auto _ : state) {
        std::size_t bytes = 0;
        for (const auto& line : split_lines(text))
            bytes += diff_row(line, "rs").html.size();
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_DiffRows5000Lines)->Unit(benchmark::kMillisecond);

// What one refresh recomputes for a full list: the filter and every row's texts.
void BM_LogRefreshRows(benchmark::State& state) {
    // There are 300 entries, with every seventh (0, 7, 14, …) at ERROR. Each message carries
    // terminal color escape sequences, so the row texts have them to deal with.
    std::vector<Json> entries;
    for (int i = 0; i < 300; ++i)
        entries.push_back({{"timestamp", "2026-01-01T10:00:00." + std::to_string(i) + "Z"},
                           {"level", i % 7 == 0 ? "ERROR" : "INFO"},
                           {"target", "svc::server"},
                           {"message", "\x1b[32mhandled\x1b[0m request #" + std::to_string(i)},
                           {"fields", {{"request", i}, {"path", "/api/items"}}}});
    const LogFilter filter{"ALL", "request"};
    for (auto _ : state) {
        std::size_t bytes = 0;
        // `filter_logs` yields indices into `entries`. Each kept entry then has its line and row
        // key rebuilt, as a refresh would.
        for (auto index : filter_logs(entries, filter)) {
            auto line = log_line(entries[index]);
            bytes += line.message.size() + log_row_key(entries[index], 0).size();
        }
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_LogRefreshRows)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace telmor::components
