// The sidebar's large cases: the git panel painted with 5,000 changed files, one poll of that
// panel when nothing changed (its DOM batches: the aim is none), and a folder of 10,000 entries
// expanded in the file explorer. The agent is a raw server on a Unix socket answering at once.
#include <benchmark/benchmark.h>

#include "../tests/components/shell_fixture.hpp"
#include "components/sidebar/file_explorer.hpp"
#include "components/sidebar/git_panel.hpp"
#include "support/raw_server.hpp"

namespace telmor::components {
namespace {

using namespace ui::testing;

constexpr int kChangedFiles = 5000;
constexpr int kFolderEntries = 10000;

// Paths are grouped 100 to a module directory; for example, `i = 250` gives
// "src/module_2/file_250.rs". The list is wrapped in the success/data envelope and serialized
// once.
std::string status_answer() {
    Json modified = Json::array();
    for (int i = 0; i < kChangedFiles; ++i)
        modified.push_back("src/module_" + std::to_string(i / 100) + "/file_" + std::to_string(i) +
                           ".rs");
    return Json{{"success", true}, {"data", Json{{"branch", "main"}, {"modified", modified}}}}
        .dump();
}

// A single directory "big" sits at the tree's root and holds 10,000 file children, so expanding it
// is the only way to get the rows.
std::string tree_answer() {
    Json entries = Json::array();
    for (int i = 0; i < kFolderEntries; ++i)
        entries.push_back(Json{{"name", "entry_" + std::to_string(i) + ".txt"}, {"type", "file"}});
    Json folder{{"name", "big"}, {"type", "dir"}, {"children", entries}};
    return Json{{"success", true},
                {"data", Json{{"tree", Json{{"children", Json::array({folder})}}}}}}
        .dump();
}

// A raw agent answering git.status and fs.tree, and a test UI with the chat contexts.
struct Fixture {
    // `server` can use `dir.path()` here because `dir` is declared first and so is constructed
    // first. Both answers are built once and captured, so serving a request costs only a substring
    // test. Any request not naming "fs.tree" gets the status answer.
    Fixture(ui::Element (*component)())
        : server(test::RawHttpServer::on_unix(
              dir.path() + "/agent.sock",
              [status = status_answer(), tree = tree_answer()](const std::string& request) {
                  const bool is_tree = request.find("\"fs.tree\"") != std::string::npos;
                  return test::http_reply(200, is_tree ? tree : status);
              })) {
        setup = std::make_shared<testing::ShellSetup>();
        setup->client.socket = dir.path() + "/agent.sock";
        ui.mount(testing::host(component, setup));
    }
    // The body runs before any member is destroyed, so the UI is drained while the server and the
    // socket directory still exist.
    ~Fixture() { ui.unmount_and_drain(); }

    test::TempDir dir;
    std::unique_ptr<test::RawHttpServer> server;
    std::shared_ptr<testing::ShellSetup> setup;
    TestUi ui;
};

ui::Element Git() {
    return ui::component(GitChanges);
}
ui::Element Files() {
    return ui::component(FileExplorer);
}

// Timing is paused around building and destroying the fixture. Only the span from setting the
// project path to all 5,000 rows being painted is measured; the inner braces end the fixture's
// life while paused.
void BM_GitPanelPaintedWith5000Files(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        {
            Fixture f(Git);
            state.ResumeTiming();
            f.setup->app->project_path.set("/work/project");
            if (!f.ui.run_until([&] { return f.ui.count(by_class("gc-file")) == kChangedFiles; },
                                std::chrono::seconds(60)))
                state.SkipWithError("rows not painted");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GitPanelPaintedWith5000Files)->Unit(benchmark::kMillisecond)->Iterations(5);

// Waits for the first full paint and settles, then takes the batch count as the baseline. The
// counter divides the batches added after that by the number of polls, so 0 means a poll returning
// the same status touched nothing.
void BM_GitPollWithNothingChanged(benchmark::State& state) {
    Fixture f(Git);
    f.setup->app->project_path.set("/work/project");
    if (!f.ui.run_until([&] { return f.ui.count(by_class("gc-file")) == kChangedFiles; },
                        std::chrono::seconds(60))) {
        state.SkipWithError("rows not painted");
        return;
    }
    f.ui.settle();
    const auto batches_before = f.ui.host().batches();
    std::int64_t polls = 0;
    for (auto _ : state) {
        const auto served = f.server->count();
        // The same client again: the panel loads the status once more, as a poll does.
        f.setup->app->client.set(f.setup->app->client.peek());
        // Waits until the server has answered one more request; the settle that follows lets any
        // resulting DOM changes land before the next poll.
        f.ui.run_until([&] { return f.server->count() > served; }, std::chrono::seconds(10));
        f.ui.settle();
        ++polls;
    }
    state.counters["dom_batches_per_poll"] =
        static_cast<double>(f.ui.host().batches() - batches_before) / static_cast<double>(polls);
}
BENCHMARK(BM_GitPollWithNothingChanged)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_FolderOf10000EntriesExpanded(benchmark::State& state) {
    Fixture f(Files);
    f.setup->app->project_path.set("/work/project");
    if (!f.ui.run_until([&] { return f.ui.exists(by_text("big")); }, std::chrono::seconds(60))) {
        state.SkipWithError("tree not shown");
        return;
    }
    for (auto _ : state) {
        // The count is read right after the click with no wait, so the check passes only if the
        // click renders the expansion before returning.
        f.ui.click(by_class("fe-dir"));
        if (f.ui.count(by_class("fe-file")) != kFolderEntries)
            state.SkipWithError("folder not expanded");
        // Collapsing again while paused makes every iteration start from the folded folder and
        // time only the expansion.
        state.PauseTiming();
        f.ui.click(by_class("fe-dir"));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FolderOf10000EntriesExpanded)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace telmor::components
