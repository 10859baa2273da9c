// The renderer's hot paths: one row of a long keyed list changing, and the first render of
// that list; plus the memory a mounted row costs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "base/runtime/test_ui_loop.hpp"
#include "ui/renderer.hpp"
#include "ui/ui.hpp"

namespace {

// Live heap bytes, counted by the replaced global allocation functions below.
std::atomic<long long> live_bytes{0};

}  // namespace

// Each block carries a header of sizeof(std::max_align_t) bytes holding the requested size, so the
// returned pointer keeps that alignment and delete knows how much to subtract; new(24) mallocs 24
// plus the header and adds 24 to live_bytes.
void* operator new(std::size_t size) {
    auto* p = static_cast<std::size_t*>(std::malloc(size + sizeof(std::max_align_t)));
    if (p == nullptr)
        throw std::bad_alloc();
    *p = size;
    live_bytes += static_cast<long long>(size);
    return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}
// Steps back over the header to read the size recorded by new and to free the block malloc
// returned.
void operator delete(void* ptr) noexcept {
    if (ptr == nullptr)
        return;
    auto* base = reinterpret_cast<char*>(ptr) - sizeof(std::max_align_t);
    live_bytes -= static_cast<long long>(*reinterpret_cast<std::size_t*>(base));
    std::free(base);
}
// The size passed in is ignored in favour of the one stored in the header.
void operator delete(void* ptr, std::size_t) noexcept {
    operator delete(ptr);
}

namespace telmor::ui {
namespace {

constexpr int kRows = 5000;

// A host that records only the size of the last batch it was given and ignores every other call.
class CountingHost final : public Host {
  public:
    void apply(const MutationBatch& batch) override { last_ops = batch.size(); }
    void set_event_sink(EventSink) override {}
    void evaluate(std::string, ResultCallback) override {}
    void element_call(NodeId, ElementOp, Json, ResultCallback) override {}
    void add_head_element(HeadElement) override {}
    void start_window_drag() override {}
    void toggle_maximized() override {}
    void choose_files(std::string, bool, ResultCallback) override {}
    size_t last_ops = 0;
};

struct RowProps {
    std::string id;
    Signal<std::string> label;
    bool operator==(const RowProps&) const = default;
};

// The click handler holds its own copy of the label signal, so it keeps working after the props it
// came from are gone.
Element Row(const RowProps& props) {
    auto label = props.label;
    return li()
        .cls("row")
        .child(span().cls("row-label").text(label()))
        .child(button().cls("row-edit").text("edit").on("click", [label] { label.set("edited"); }));
}

struct ListProps {
    std::vector<RowProps> rows;
    bool operator==(const ListProps&) const = default;
};

// Each row is keyed by its id, and make_rows gives every row a different one.
Element List(const ListProps& props) {
    Element list = ul().cls("rows");
    for (const auto& row : props.rows)
        list.child(component(Row, row).key(row.id));
    return list;
}

// Ids run from "0" to "4999", and each label is a signal owned by root, starting as "row "
// followed by the id.
ListProps make_rows(Root& root) {
    ListProps props;
    props.rows.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        props.rows.push_back({std::to_string(i), root.signal("row " + std::to_string(i))});
    }
    return props;
}

// n walks through the rows in turn, and each label gets a new text ("changed 0", "changed 1", …),
// so every write changes a value; batch_ops reports the last batch.
void BM_OneRowChangesIn5000(benchmark::State& state) {
    rt::TestUiLoop loop;
    Root root;
    CountingHost host;
    auto props = make_rows(root);
    Renderer renderer(host, component(List, props));
    int n = 0;
    for (auto _ : state) {
        props.rows[static_cast<size_t>(n % kRows)].label.set("changed " + std::to_string(n));
        loop.run_until_idle();  // the write's flush: render, diff, batch handed to the host
        ++n;
    }
    state.counters["batch_ops"] = static_cast<double>(host.last_ops);
}
BENCHMARK(BM_OneRowChangesIn5000)->Unit(benchmark::kMicrosecond);

// Only constructing the renderer is timed; reading the batch size, destroying the renderer and
// draining the loop happen while timing is paused.
void BM_FirstRenderOf5000Rows(benchmark::State& state) {
    rt::TestUiLoop loop;
    Root root;
    CountingHost host;
    auto props = make_rows(root);
    for (auto _ : state) {
        auto renderer = std::make_unique<Renderer>(host, component(List, props));
        state.PauseTiming();
        state.counters["batch_ops"] = static_cast<double>(host.last_ops);
        renderer.reset();
        loop.run_until_idle();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstRenderOf5000Rows)->Unit(benchmark::kMillisecond);

// Counts the heap growth across building the renderer and divides it by kRows, so the list's own
// cost is spread over the rows; the renderer is destroyed at the end of each iteration, before the
// next measurement begins.
void BM_MemoryPerMountedRow(benchmark::State& state) {
    rt::TestUiLoop loop;
    Root root;
    CountingHost host;
    auto props = make_rows(root);
    double per_row = 0;
    for (auto _ : state) {
        const auto before = live_bytes.load();
        Renderer renderer(host, component(List, props));
        per_row = static_cast<double>(live_bytes.load() - before) / kRows;
        benchmark::DoNotOptimize(per_row);
    }
    state.counters["bytes_per_row"] = per_row;
}
BENCHMARK(BM_MemoryPerMountedRow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace telmor::ui
