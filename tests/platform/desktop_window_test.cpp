// The host in a real window and web view (no WebDriver): scripts, element calls, head elements,
// the page's scheme, event answers and the window services.
#include "platform/desktop_window.hpp"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "mutations.hpp"
#include "platform/asset_files.hpp"
#include "platform/file_drop.hpp"
#include "platform/launch.hpp"
#include "platform/web_view_host.hpp"
#include "ui/mutation_json.hpp"

namespace telmor::platform {
namespace {

namespace fs = std::filesystem;
using demo::insert;
using demo::op;
using demo::text_op;
using ui::OpCode;
using namespace std::chrono_literals;

gboolean keep_ticking(gpointer) {
    return G_SOURCE_CONTINUE;
}

// Runs the GLib main loop until `done` holds, at most `limit`.
template <typename Pred>
bool pump_until(Pred done, std::chrono::milliseconds limit = 15s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Wakes the blocking iteration up so the deadline is noticed.
    const guint ticker = g_timeout_add(5, &keep_ticking, nullptr);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        g_main_context_iteration(nullptr, TRUE);
    }
    g_source_remove(ticker);
    return done();
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

class DesktopWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // As the program does: its windows' web processes start with the same environment.
        prepare_page_environment();
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    }

    DesktopWindowTest() {
        assets_ = fs::temp_directory_path() /
                  ("telmor-window-test-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(assets_);
        const auto source = find_assets_dir();
        fs::copy_file(source / "index.html", assets_ / "index.html");
        fs::copy_file(source / "bridge.js", assets_ / "bridge.js");
        // The sanitizer, as the program's page has it (agent markup is shown as text without).
        const fs::path purify = fs::path("vendor") / "node_modules" / "dompurify" / "dist";
        fs::create_directories(assets_ / purify);
        fs::copy_file(source / purify / "purify.min.js", assets_ / purify / "purify.min.js");
        write_file(assets_ / "head.css", "#main { color: rgb(1, 2, 3); }");
        write_file(assets_ / "head.js", "window.__headScript = 'ran';");
        WindowConfig config;
        config.width = 640;
        config.height = 480;
        config.assets_dir = assets_;
        window_.emplace(config);
        window_->show();
    }

    ~DesktopWindowTest() override {
        window_.reset();
        fs::remove_all(assets_);
    }

    ui::ScriptResult evaluate(const std::string& script) {
        std::optional<ui::ScriptResult> result;
        window_->host().evaluate(script, [&](ui::ScriptResult r) { result = std::move(r); });
        EXPECT_TRUE(pump_until([&] { return result.has_value(); })) << script;
        return result.value_or(ui::ScriptResult::failure("no answer"));
    }

    Json value_of(const std::string& script) {
        auto result = evaluate(script);
        EXPECT_TRUE(result.ok) << script << ": " << result.error;
        return result.value;
    }

    // Puts element 1, a `tag` with id `id`, in the page, listening for `type`.
    void mount_listening(const std::string& tag, const std::string& id, const std::string& type) {
        ui::MutationBatch batch;
        batch.ops.push_back(op(OpCode::CreateElement, 1, tag));
        batch.ops.push_back(op(OpCode::SetAttribute, 1, "id", id));
        batch.ops.push_back(insert(0, 1));
        batch.ops.push_back(op(OpCode::Listen, 1, type));
        window_->host().apply(batch);
    }

    fs::path assets_;
    std::optional<DesktopWindow> window_;
};

TEST_F(DesktopWindowTest, WorkAskedBeforeThePageLoadsRunsInOrderOnceItHas) {
    ui::MutationBatch batch;
    batch.ops.push_back(op(OpCode::CreateElement, 1, "p"));
    batch.ops.push_back(op(OpCode::SetAttribute, 1, "id", "early"));
    batch.ops.push_back(insert(0, 1));
    ASSERT_FALSE(window_->host().page_ready());
    window_->host().apply(batch);
    bool answered = false;
    std::optional<ui::ScriptResult> result;
    window_->host().evaluate("return document.getElementById('early') !== null;",
                             [&](ui::ScriptResult r) {
                                 answered = true;
                                 result = std::move(r);
                             });
    EXPECT_FALSE(answered) << "never answered inline";
    ASSERT_TRUE(pump_until([&] { return answered; }));
    ASSERT_TRUE(result->ok) << result->error;
    EXPECT_EQ(result->value, Json(true));
}

TEST_F(DesktopWindowTest, ScriptsAnswerWithTheJsonOfTheirValue) {
    const std::pair<const char*, Json> cases[] = {
        {"return 1 + 1;", 2},
        {"return 'text';", "text"},
        {"return;", nullptr},
        {"return null;", nullptr},
        {"return {b: [1, null, false], a: 'x'};", Json{{"a", "x"}, {"b", {1, nullptr, false}}}},
        {"return await new Promise((resolve) => setTimeout(() => resolve(42), 1));", 42},
        {"return document.title;", "Telmor"},
    };
    for (const auto& [script, expected] : cases)
        EXPECT_EQ(value_of(script), expected) << script;
}

TEST_F(DesktopWindowTest, ScriptFailuresAnswerWithTheError) {
    for (const char* script :
         {"throw new Error('boom');", "return await Promise.reject(new Error('boom'));",
          "return (;", "return missing_name_boom;"}) {
        const auto result = evaluate(script);
        EXPECT_FALSE(result.ok) << script;
        EXPECT_FALSE(result.error.empty()) << script;
    }
    EXPECT_NE(evaluate("throw new Error('boom');").error.find("boom"), std::string::npos);
}

TEST_F(DesktopWindowTest, ElementCallsReachTheNodeOrFail) {
    ui::MutationBatch batch;
    batch.ops.push_back(op(OpCode::CreateElement, 5, "div"));
    batch.ops.push_back(op(OpCode::SetStyle, 5, "width", "120px"));
    batch.ops.push_back(op(OpCode::SetStyle, 5, "height", "30px"));
    batch.ops.push_back(insert(0, 5));
    window_->host().apply(batch);

    std::optional<ui::ScriptResult> measured;
    std::optional<ui::ScriptResult> unknown;
    window_->host().element_call(5, ui::ElementOp::Measure, Json::object(),
                                 [&](ui::ScriptResult r) { measured = std::move(r); });
    window_->host().element_call(99, ui::ElementOp::Focus, Json::object(),
                                 [&](ui::ScriptResult r) { unknown = std::move(r); });
    ASSERT_TRUE(pump_until([&] { return measured && unknown; }));
    ASSERT_TRUE(measured->ok) << measured->error;
    EXPECT_EQ(measured->value["width"], 120);
    EXPECT_EQ(measured->value["height"], 30);
    EXPECT_TRUE(measured->value.contains("scroll_height"));
    EXPECT_FALSE(unknown->ok);
    EXPECT_NE(unknown->error.find("unknown node"), std::string::npos) << unknown->error;
}

// Makes the page's frames and timers wait until `window.__frame()` runs them, so that what a
// batch does itself is told apart from what waits for the next frame.
constexpr const char* kHeldFrames = R"(
    const held = new Map();
    let next = 1;
    const hold = (run) => { held.set(next, run); return next++; };
    const drop = (id) => { held.delete(id); };
    window.requestAnimationFrame = hold;
    window.cancelAnimationFrame = drop;
    window.setTimeout = hold;
    window.clearTimeout = drop;
    window.__frame = () => {
      const due = [...held.values()];
      held.clear();
      for (const run of due) run(performance.now());
      return due.length;
    };
    return true;)";

// Each read of a position or a scroll size lays the page out. A batch reads them only in the
// scroll containers it can move, and never walks the page to find them: a pinned list
// (data-pin-end) is read, before the next frame, when its content changed, an anchored one
// (data-scroll-anchor) by the batch when its content or anything outside both changed, neither
// for a batch that only adds listeners.
TEST_F(DesktopWindowTest, ABatchReadsLayoutOnlyInTheScrollContainersItCanMove) {
    // The pinned list 10 holds line 11 (text 12); the anchored list 20 holds rows 21 and 22;
    // the status line 30 (text 31) is outside both.
    ui::MutationBatch page;
    for (auto [box, mark] : {std::pair{10, "data-pin-end"}, std::pair{20, "data-scroll-anchor"}}) {
        const auto id = static_cast<ui::NodeId>(box);
        page.ops.push_back(op(OpCode::CreateElement, id, "div"));
        page.ops.push_back(op(OpCode::SetStyle, id, "height", "100px"));
        page.ops.push_back(op(OpCode::SetStyle, id, "overflow", "auto"));
        page.ops.push_back(op(OpCode::SetAttribute, id, mark, ""));
        page.ops.push_back(insert(0, id));
    }
    for (ui::NodeId row : {11u, 21u, 22u}) {
        page.ops.push_back(op(OpCode::CreateElement, row, "div"));
        page.ops.push_back(op(OpCode::SetStyle, row, "height", "80px"));
        page.ops.push_back(insert(row < 20 ? 10 : 20, row));
    }
    page.ops.push_back(op(OpCode::CreateText, 12, {}, "line"));
    page.ops.push_back(insert(11, 12));
    page.ops.push_back(op(OpCode::CreateElement, 30, "p"));
    page.ops.push_back(op(OpCode::CreateText, 31, {}, "status"));
    page.ops.push_back(insert(30, 31));
    page.ops.push_back(insert(0, 30));
    window_->host().apply(page);
    const std::string nodes = "return window.__telmorBridge.stats().nodes;";
    ASSERT_TRUE(pump_until([&] { return value_of(nodes) == 9; }));
    value_of(R"(
        const reads = window.__reads = { positions: 0, sizes: 0, walks: 0 };
        const count = (proto, name, kind) => {
          const d = Object.getOwnPropertyDescriptor(proto, name);
          if (d.get) {
            Object.defineProperty(proto, name, { ...d, get() { reads[kind] += 1; return d.get.call(this); } });
          } else {
            proto[name] = function (...a) { reads[kind] += 1; return d.value.apply(this, a); };
          }
        };
        count(Element.prototype, 'getBoundingClientRect', 'positions');
        for (const name of ['scrollHeight', 'clientHeight', 'scrollTop']) count(Element.prototype, name, 'sizes');
        count(Element.prototype, 'querySelectorAll', 'walks');
        count(Document.prototype, 'querySelectorAll', 'walks');
        return true;)");
    // The first frames after the lists came (their first size reports, which pin) pass first.
    pump_until([] { return false; }, 300ms);
    value_of(kHeldFrames);

    struct Case {
        const char* what;
        std::vector<ui::Mutation> ops;
        bool pinned_read;
        bool anchored_read;
    };
    const Case cases[] = {
        {"a line of the pinned list grows",
         {text_op(OpCode::SetText, 12, "line\nmore")},
         true,
         false},
        {"a row of the anchored list changes",
         {op(OpCode::SetStyle, 21, "height", "90px")},
         false,
         true},
        {"the status line outside both changes",
         {text_op(OpCode::SetText, 31, "busy")},
         false,
         true},
        {"only listeners",
         {op(OpCode::Listen, 11, "click"), op(OpCode::Listen, 21, "click")},
         false,
         false},
    };
    ui::NodeId marker = 100;
    int expected_nodes = 9;
    for (const auto& c : cases) {
        value_of("window.__reads.positions = window.__reads.sizes = window.__reads.walks = 0;");
        ui::MutationBatch batch;
        batch.ops = c.ops;
        // A node of the bridge's that is never shown: tells when the batch has been applied.
        batch.ops.push_back(op(OpCode::CreateElement, marker++, "i"));
        window_->host().apply(batch);
        ++expected_nodes;
        ASSERT_TRUE(pump_until([&] { return value_of(nodes) == expected_nodes; })) << c.what;
        const auto reads = value_of("return window.__reads;");
        EXPECT_EQ(reads["walks"], 0) << c.what;
        // An anchored list has its children's positions read (its scroll only when one moved,
        // which none does here); a pinned list waits for the frame.
        EXPECT_EQ(reads["positions"].get<int>() > 0, c.anchored_read) << c.what << ": " << reads;
        EXPECT_EQ(reads["sizes"], 0) << c.what << ": " << reads;
        // Before the next frame the pinned list has its scroll size read.
        value_of("window.__frame(); return true;");
        const auto framed = value_of("return window.__reads;");
        EXPECT_EQ(framed["sizes"].get<int>() > 0, c.pinned_read) << c.what << ": " << framed;
    }

    // What the reads are for still happens: the pinned list that grew is at its end.
    window_->host().apply(
        {{op(OpCode::SetStyle, 11, "height", "300px"), op(OpCode::CreateElement, marker++, "i")}});
    ++expected_nodes;
    ASSERT_TRUE(pump_until([&] { return value_of(nodes) == expected_nodes; }));
    value_of("window.__frame(); return true;");
    EXPECT_EQ(value_of(R"(
        const box = document.querySelector('[data-pin-end]');
        return box.scrollHeight - box.clientHeight - box.scrollTop;)"),
              0);
}

// A streamed answer brings the page several batches a frame, each growing a list pinned to its
// end, and the timeline asks to scroll to the end after each: none of them lays the page out;
// the list is pinned once before the next frame. A read for the host (a measure) sees every
// scroll asked before it.
TEST_F(DesktopWindowTest, ScrollsAskedBetweenFramesLayThePageOutOnceBeforeTheFrame) {
    // The pinned list 10 holds the growing line 11.
    window_->host().apply(
        {{op(OpCode::CreateElement, 10, "div"), op(OpCode::SetStyle, 10, "height", "100px"),
          op(OpCode::SetStyle, 10, "overflow", "auto"),
          op(OpCode::SetAttribute, 10, "data-pin-end", ""), insert(0, 10),
          op(OpCode::CreateElement, 11, "div"), op(OpCode::SetStyle, 11, "height", "50px"),
          insert(10, 11)}});
    const std::string nodes = "return window.__telmorBridge.stats().nodes;";
    ASSERT_TRUE(pump_until([&] { return value_of(nodes) == 3; }));
    pump_until([] { return false; }, 300ms);
    value_of(R"(
        const reads = window.__reads = { layouts: 0 };
        for (const name of ['scrollHeight', 'clientHeight', 'scrollTop', 'scrollLeft']) {
          const d = Object.getOwnPropertyDescriptor(Element.prototype, name);
          Object.defineProperty(Element.prototype, name, { ...d, get() { reads.layouts += 1; return d.get.call(this); } });
        }
        for (const name of ['getBoundingClientRect', 'scrollTo']) {
          const f = Element.prototype[name];
          Element.prototype[name] = function (...a) { reads.layouts += 1; return f.apply(this, a); };
        }
        return true;)");
    value_of(kHeldFrames);
    const std::string distance = R"(
        const box = document.querySelector('[data-pin-end]');
        return box.scrollHeight - box.clientHeight - box.scrollTop;)";

    auto scroll_to_end = [&] {
        std::optional<ui::ScriptResult> done;
        window_->host().element_call(10, ui::ElementOp::ScrollTo,
                                     Json{{"top", 1e9}, {"left", 0}, {"smooth", false}},
                                     [&](ui::ScriptResult r) { done = std::move(r); });
        EXPECT_TRUE(pump_until([&] { return done.has_value(); }));
        EXPECT_TRUE(done && done->ok) << (done ? done->error : "no answer");
    };
    const int batches = 20;
    ui::NodeId marker = 100;
    int expected_nodes = 3;
    for (int batch = 1; batch <= batches; ++batch) {
        window_->host().apply(
            {{op(OpCode::SetStyle, 11, "height", std::to_string(50 + 30 * batch) + "px"),
              op(OpCode::CreateElement, marker++, "i")}});
        ++expected_nodes;
        ASSERT_TRUE(pump_until([&] { return value_of(nodes) == expected_nodes; }));
        scroll_to_end();
    }
    EXPECT_EQ(value_of("return window.__reads.layouts;"), 0)
        << batches << " batches and scrolls between two frames";
    value_of("window.__reads.layouts = 0; window.__frame(); return true;");
    const int framed = value_of("return window.__reads.layouts;").get<int>();
    EXPECT_GE(framed, 1);
    EXPECT_LE(framed, 4) << "one scroll: at most the list's sizes and offset read, or one scrollTo";
    EXPECT_EQ(value_of(distance), 0);

    // Grown again, and measured before any frame: the measure finds the list at its end.
    window_->host().apply({{op(OpCode::SetStyle, 11, "height", "1500px")}});
    std::optional<ui::ScriptResult> measured;
    window_->host().element_call(10, ui::ElementOp::Measure, Json::object(),
                                 [&](ui::ScriptResult r) { measured = std::move(r); });
    ASSERT_TRUE(pump_until([&] { return measured.has_value(); }));
    ASSERT_TRUE(measured->ok) << measured->error;
    EXPECT_EQ(measured->value["scroll_top"].get<double>(),
              measured->value["scroll_height"].get<double>() -
                  measured->value["client_height"].get<double>())
        << measured->value;
}

// Agent markup set again on an element (a streamed answer's open block, converted again as it
// grows) changes only what differs: the nodes before the change stay, a text that grew is
// appended to, and the element ends as the same markup set on a fresh one.
TEST_F(DesktopWindowTest, AgentMarkupSetAgainKeepsTheNodesBeforeWhatChanged) {
    std::string words;
    while (words.size() < 20000)
        words += "za ";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
        int kept;  // nodes of `before` still in the element
    };
    const Case cases[] = {
        {"a long paragraph grows", "<p>" + words + "</p>\n", "<p>" + words + "zb zc</p>\n", 3},
        {"emphasis closes at its end", "<p>a *b</p>", "<p>a <em>b</em></p>", 2},
        {"a list gets an item", "<ul>\n<li>a</li>\n</ul>", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>",
         5},
        {"a text shrinks", "<p>abcdef</p>", "<p>abc</p>", 2},
        {"the last block goes", "<p>a</p>\n<p>b</p>", "<p>a</p>", 2},
        {"a paragraph becomes a heading", "<p>Title</p>", "<h1>Title</h1>", 0},
        {"a link's target changes", "<p><a href=\"https://a.example/x\">x</a></p>",
         "<p><a href=\"https://a.example/y\">x</a></p>", 1},
    };
    window_->host().apply({{op(OpCode::CreateElement, 1, "div"), insert(0, 1),
                            op(OpCode::CreateElement, 2, "div"), insert(0, 2)}});
    const std::string nodes = "return window.__telmorBridge.stats().nodes;";
    ASSERT_TRUE(pump_until([&] { return value_of(nodes) == 3; }));
    ASSERT_EQ(value_of("return typeof window.DOMPurify;"), "function");
    ui::NodeId marker = 100;
    int expected_nodes = 3;
    auto apply = [&](std::vector<ui::Mutation> ops) {
        ops.push_back(op(OpCode::CreateElement, marker++, "i"));
        window_->host().apply({std::move(ops)});
        ++expected_nodes;
        return pump_until([&] { return value_of(nodes) == expected_nodes; });
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(apply({text_op(OpCode::SetInnerHtml, 1, c.before)})) << c.what;
        value_of(R"(
            const [el] = document.getElementById('main').children;
            const walk = document.createTreeWalker(el);
            window.__old = [];
            while (walk.nextNode()) window.__old.push(walk.currentNode);
            return true;)");
        // Element 2 gets the new markup afresh.
        ASSERT_TRUE(apply(
            {text_op(OpCode::SetInnerHtml, 1, c.after), text_op(OpCode::SetInnerHtml, 2, c.after)}))
            << c.what;
        const auto shown = value_of(R"(
            const [el, fresh] = document.getElementById('main').children;
            return { same: el.isEqualNode(fresh), html: el.innerHTML.length,
                     kept: window.__old.filter((n) => el.contains(n)).length };)");
        EXPECT_EQ(shown["same"], true) << c.what << ": " << shown;
        EXPECT_GT(shown["html"].get<int>(), 0) << c.what;
        EXPECT_EQ(shown["kept"], c.kept) << c.what << ": " << shown;
    }
}

// A block streamed faster than the page applies it: while the first batch is in the page, every
// later one waits, and what waits is one update of the block holding none of its markup; the
// page ends with the last markup and the node made meanwhile.
TEST_F(DesktopWindowTest, BatchesMadeWhileThePageIsBusyWaitAsOneUpdatePerElement) {
    window_->host().apply({{op(OpCode::CreateElement, 1, "div"), insert(0, 1)}});
    ASSERT_TRUE(
        pump_until([&] { return value_of("return window.__telmorBridge.stats().nodes;") == 2; }));
    std::string html;
    std::size_t most_waiting = 0;
    std::size_t most_bytes = 0;
    const int chunks = 400;
    for (int chunk = 0; chunk < chunks; ++chunk) {
        html += "<p>paragraph " + std::to_string(chunk) + " " + std::string(200, 'w') + "</p>";
        window_->host().apply({{text_op(OpCode::SetOwnHtml, 1, html)}});
        most_waiting = std::max(most_waiting, window_->host().pending().size());
        most_bytes = std::max(most_bytes, window_->host().pending().bytes());
    }
    window_->host().apply({{op(OpCode::CreateElement, 2, "i"), insert(0, 2)}});
    EXPECT_LE(most_waiting, 1u);
    EXPECT_LT(most_bytes, 16u * 1024) << "the block's markup is " << html.size() << " bytes";
    ASSERT_TRUE(
        pump_until([&] { return value_of("return window.__telmorBridge.stats().nodes;") == 3; }));
    EXPECT_EQ(value_of("return document.getElementById('main').firstChild.children.length;"),
              chunks);
    EXPECT_EQ(value_of("return document.getElementById('main').firstChild.lastChild.textContent;"),
              "paragraph " + std::to_string(chunks - 1) + " " + std::string(200, 'w'));
}

// Scripts asked for while the page applies a batch follow the next batch, and add none of their
// own: a measure after every streamed chunk costs the page no extra batch.
TEST_F(DesktopWindowTest, ScriptsAskedWhileABatchIsAppliedFollowTheNextBatch) {
    window_->host().apply({{op(OpCode::CreateElement, 5, "div"), insert(0, 5)}});
    const std::string batches = "return window.__telmorBridge.stats().batches;";
    const auto before = value_of(batches).get<int>();
    const std::size_t chunks = 20;
    std::vector<std::optional<ui::ScriptResult>> measured(chunks);
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        window_->host().apply(
            {{op(OpCode::SetStyle, 5, "height", std::to_string(10 + chunk) + "px")}});
        window_->host().element_call(
            5, ui::ElementOp::Measure, Json::object(),
            [&measured, chunk](ui::ScriptResult r) { measured[chunk] = std::move(r); });
    }
    ASSERT_TRUE(pump_until([&] {
        return std::ranges::all_of(measured, [](const auto& m) { return m.has_value(); });
    }));
    for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
        ASSERT_TRUE(measured[chunk]->ok) << chunk << ": " << measured[chunk]->error;
        EXPECT_GE(measured[chunk]->value["height"].get<double>(), static_cast<double>(10 + chunk))
            << chunk;
    }
    EXPECT_LE(value_of(batches).get<int>() - before, 2);

    // However many are asked for while the page is busy, few wait; every one is answered.
    window_->host().apply({{op(OpCode::SetStyle, 5, "width", "20px")}});
    std::size_t answered = 0;
    std::size_t most_held = 0;
    for (int ask = 0; ask < 500; ++ask) {
        window_->host().element_call(5, ui::ElementOp::Measure, Json::object(),
                                     [&answered](ui::ScriptResult r) { answered += r.ok ? 1 : 0; });
        most_held = std::max(most_held, window_->host().held_scripts());
    }
    EXPECT_GT(most_held, 0u);
    EXPECT_LE(most_held, 64u);
    EXPECT_TRUE(pump_until([&] { return answered == 500; }));
}

// The program's answer to the user's own input goes to the page at once, even while the page
// applies a batch; what a scroll or the program itself changes meanwhile waits.
TEST_F(DesktopWindowTest, AnAnswerToTheUsersInputGoesToThePageAtOnce) {
    mount_listening("textarea", "field", "keydown");
    ASSERT_TRUE(
        pump_until([&] { return value_of("return window.__telmorBridge.stats().nodes;") == 2; }));
    struct Case {
        const char* event;
        std::size_t waiting;  // operations waiting after the answer
    };
    const Case cases[] = {{"keydown", 0}, {"input", 0}, {"click", 0}, {"scroll", 2}, {"resize", 2}};
    int n = 0;
    for (const auto& c : cases) {
        window_->host().apply({{op(OpCode::SetAttribute, 1, "data-n", std::to_string(++n))}});
        window_->host().apply({{op(OpCode::SetAttribute, 1, "data-n", std::to_string(++n))}});
        ASSERT_EQ(window_->host().pending().size(), 1u) << c.event;
        window_->host().on_async_event(
            Json{{"target", 1}, {"type", c.event}, {"detail", Json::object()}}.dump());
        window_->host().apply({{op(OpCode::SetAttribute, 1, "data-answer", c.event)}});
        EXPECT_EQ(window_->host().pending().size(), c.waiting) << c.event;
        EXPECT_TRUE(pump_until([&] {
            return value_of(
                       "const f = document.getElementById('field');"
                       "return [f.dataset.n, f.dataset.answer];") ==
                   Json{std::to_string(n), c.event};
        })) << c.event;
    }
}

TEST_F(DesktopWindowTest, HeadElementsLoadFromTheAssetsFolder) {
    window_->host().add_head_element({ui::HeadKind::Stylesheet, "head.css"});
    window_->host().add_head_element({ui::HeadKind::Script, "head.js"});
    EXPECT_TRUE(pump_until([&] {
        return value_of("return getComputedStyle(document.getElementById('main')).color;") ==
               Json("rgb(1, 2, 3)");
    }));
    EXPECT_TRUE(pump_until([&] { return value_of("return window.__headScript;") == Json("ran"); }));
}

// Declared before the page is served, stylesheets come inside the page (so its first frame is
// styled without a request) and are not added a second time when the page announces itself.
TEST_F(DesktopWindowTest, StylesheetsDeclaredBeforeThePageLoadsComeWithIt) {
    ASSERT_FALSE(window_->host().page_ready());
    window_->host().add_head_element({ui::HeadKind::Stylesheet, "head.css"});
    ASSERT_TRUE(pump_until([&] { return window_->host().page_ready(); }));
    const auto got = value_of(R"(
        const inside = [...document.querySelectorAll('style[data-telmor-href="head.css"]')];
        return [inside.length, document.querySelectorAll('link[href="head.css"]').length,
                inside[0].dataset.telmorHead, getComputedStyle(document.getElementById('main')).color];)");
    EXPECT_EQ(got, (Json{1, 0, "loaded", "rgb(1, 2, 3)"}));
}

// The tree made before the page is served comes inside it: the page shows it without a batch,
// and what changes once it is ready still comes.
TEST_F(DesktopWindowTest, TheFirstScreenComesInsideThePage) {
    ASSERT_FALSE(window_->host().page_ready());
    mount_listening("p", "early", "click");
    ASSERT_TRUE(pump_until([&] { return window_->host().page_ready(); }));
    EXPECT_EQ(window_->host().batches_sent(), 0u);
    ui::MutationBatch text;
    text.ops.push_back(op(OpCode::CreateText, 2, {}, "later"));
    text.ops.push_back(insert(1, 2));
    window_->host().apply(text);
    EXPECT_EQ(value_of("return [document.querySelectorAll('#early').length, "
                       "document.getElementById('early').textContent, "
                       "document.getElementById('telmor-first-tree')];"),
              (Json{1, "later", nullptr}));
    EXPECT_EQ(window_->host().batches_sent(), 1u);
}

// A page that announces a tree the host did not last serve is given the whole tree over an
// empty page, never on top of what it built.
TEST_F(DesktopWindowTest, APageWithAnotherServingsTreeGetsTheWholeTreeOnce) {
    mount_listening("p", "early", "click");
    ASSERT_TRUE(pump_until([&] { return window_->host().page_ready(); }));
    window_->host().on_page_lost();
    window_->host().on_page_ready(99);
    EXPECT_EQ(value_of("return [document.querySelectorAll('#early').length, "
                       "window.__telmorBridge.stats().nodes];"),
              (Json{1, 2}));
    EXPECT_EQ(window_->host().batches_sent(), 1u);
}

TEST_F(DesktopWindowTest, TheSchemeServesFilesUnderThePolicyAndNothingElse) {
    const auto got = value_of(R"(
        const page = await fetch('/index.html');
        const missing = await fetch('/missing.txt');
        const get = await fetch('/.host/event');
        // The page's own scripts run inside it; no other inline script does.
        const injected = document.createElement('script');
        injected.textContent = 'window.__injected = true;';
        document.head.appendChild(injected);
        return [page.status, page.headers.get('content-security-policy').includes("script-src 'self' 'sha256-"),
                missing.status, get.status, window.__injected === undefined,
                document.querySelectorAll('script[src]').length];)");
    EXPECT_EQ(got, (Json{200, true, 404, 405, true, 0}));

    // Files in the folder that the page does not load are not served; every answer says its
    // type must be believed.
    const auto library = assets_ / "vendor" / "node_modules" / "dompurify";
    fs::create_directories(library / "dist");
    fs::create_directories(assets_ / "icons");
    write_file(library / "dist" / "purify.min.js", "//");
    write_file(library / "package.json", "{}");
    write_file(assets_ / "vendor" / "package-lock.json", "{}");
    write_file(assets_ / "icons" / "a.svg", "<svg xmlns='http://www.w3.org/2000/svg'/>");
    write_file(assets_ / "notes.txt", "text");
    write_file(assets_ / ".env", "KEY=1");
    const auto answers = value_of(R"(
        const paths = ['/bridge.js', '/head.css', '/icons/a.svg',
          '/vendor/node_modules/dompurify/dist/purify.min.js', '/vendor/package-lock.json',
          '/vendor/node_modules/dompurify/package.json', '/notes.txt', '/.env', '/one%2Etxt'];
        const out = {};
        for (const p of paths) {
          const r = await fetch(p);
          out[p] = [r.status, r.headers.get('x-content-type-options')];
        }
        return out;)");
    EXPECT_EQ(answers, (Json{
                           {"/bridge.js", {200, "nosniff"}},
                           {"/head.css", {200, "nosniff"}},
                           {"/icons/a.svg", {200, "nosniff"}},
                           {"/vendor/node_modules/dompurify/dist/purify.min.js", {200, "nosniff"}},
                           {"/vendor/package-lock.json", {404, "nosniff"}},
                           {"/vendor/node_modules/dompurify/package.json", {404, "nosniff"}},
                           {"/notes.txt", {404, "nosniff"}},
                           {"/.env", {404, "nosniff"}},
                           {"/one%2Etxt", {404, "nosniff"}},
                       }));
}

TEST_F(DesktopWindowTest, EventAnswersDecideTheDefaultActionInTime) {
    std::vector<ui::DomEvent> seen;
    window_->host().set_event_sink([&](const ui::DomEvent& e) {
        seen.push_back(e);
        const bool send = e.detail.value("key", "") == "Enter" && !e.detail.value("shift", false);
        return ui::EventOutcome{.prevent_default = send, .stop_propagation = false};
    });
    mount_listening("textarea", "area", "keydown");
    const auto prevented = value_of(R"(
        const area = document.getElementById('area');
        const press = (shiftKey) => {
          const e = new KeyboardEvent('keydown', {key: 'Enter', shiftKey, ctrlKey: true,
                                                  bubbles: true, cancelable: true});
          area.dispatchEvent(e);
          return e.defaultPrevented;
        };
        return [press(false), press(true)];)");
    EXPECT_EQ(prevented, (Json{true, false}));
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, 1u);
    EXPECT_EQ(seen[0].detail["primary"], true) << "Ctrl is the primary modifier here";
    EXPECT_EQ(seen[1].detail["shift"], true);
}

// A field the program holds: each input is answered with the value the program has seen. An
// answer to an older input that reaches the page after newer ones were typed is not written over
// them; a value the program sets with every input seen is.
TEST_F(DesktopWindowTest, AnAnswerToAnOlderInputLeavesTheNewerTextInTheField) {
    std::vector<std::string> seen;
    bool answer_each = false;
    window_->host().set_event_sink([&](const ui::DomEvent& e) {
        seen.push_back(e.detail.value("value", ""));
        // The program answers the first input only after the second was typed.
        if (seen.size() == 1 || answer_each) {
            ui::MutationBatch answer;
            answer.ops.push_back(op(OpCode::SetProperty, 1, "value", seen.back()));
            window_->host().apply(answer);
        }
        return ui::EventOutcome{};
    });
    mount_listening("input", "field", "input");
    const std::string type = R"(
        const field = document.getElementById('field');
        for (const value of VALUES) {
          field.value = value;
          field.dispatchEvent(new Event('input', {bubbles: true}));
        }
        return true;)";
    auto typing = [&](const std::string& values) {
        std::string script = type;
        script.replace(script.find("VALUES"), 6, values);
        return script;
    };
    ASSERT_EQ(value_of(typing("['a', 'ab']")), Json(true));
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(value_of("return document.getElementById('field').value;"), Json("ab"));

    // Every input seen: the program's own value stands, also one the user never typed.
    answer_each = true;
    ASSERT_EQ(value_of(typing("['abc']")), Json(true));
    ASSERT_TRUE(pump_until([&] { return seen.size() == 3; }));
    ui::MutationBatch cleared;
    cleared.ops.push_back(op(OpCode::SetProperty, 1, "value", ""));
    window_->host().apply(cleared);
    EXPECT_EQ(value_of("return document.getElementById('field').value;"), Json(""));
}

// A drop as GTK hands it over (a URI list and a point of the view): the node under the point
// gets a "drop" event carrying the local paths; URIs of no local file are left out.
TEST_F(DesktopWindowTest, DroppedFilesReachTheNodeUnderThePointWithTheirPaths) {
    std::vector<ui::DomEvent> seen;
    window_->host().set_event_sink([&](const ui::DomEvent& e) {
        seen.push_back(e);
        return ui::EventOutcome{};
    });
    ui::MutationBatch batch;
    batch.ops.push_back(op(OpCode::CreateElement, 1, "div"));
    batch.ops.push_back(op(OpCode::SetStyle, 1, "position", "fixed"));
    batch.ops.push_back(op(OpCode::SetStyle, 1, "inset", "0"));
    batch.ops.push_back(op(OpCode::CreateElement, 2, "span"));
    batch.ops.push_back(text_op(OpCode::CreateText, 3, "inner"));
    batch.ops.push_back(insert(2, 3));
    batch.ops.push_back(insert(1, 2));
    batch.ops.push_back(insert(0, 1));
    window_->host().apply(batch);
    ASSERT_EQ(value_of("return document.body.getBoundingClientRect().width > 0;"), Json(true));

    const char* uris[] = {"file:///tmp/with%20space.txt", "https://example.com/x",
                          "file:///tmp/%C3%A9t%C3%A9", nullptr};
    hand_over_file_drop(window_->host(), 300, 200, uris);
    ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, "drop");
    EXPECT_EQ(seen[0].target, 1u) << "the div fills the page; the span is not under the point";
    EXPECT_EQ(seen[0].detail["files"], (Json{"/tmp/with space.txt", "/tmp/\u00e9t\u00e9"}));
    EXPECT_EQ(seen[0].detail["client_x"], 300);

    // Nothing local: no event.
    const char* remote[] = {"https://example.com/y", nullptr};
    hand_over_file_drop(window_->host(), 300, 200, remote);
    EXPECT_EQ(value_of("return 1;"), Json(1));
    EXPECT_EQ(seen.size(), 1u);
}

// The web processes this test's windows started (the sandbox may put one between them and us).
std::vector<pid_t> web_processes() {
    std::vector<pid_t> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string comm;
        std::getline(std::ifstream(entry.path() / "comm"), comm);
        if (comm.rfind("WebKitWebProc", 0) != 0)
            continue;
        // Walk up the parents to this process.
        for (pid_t at = std::stoi(name); at > 1;) {
            std::ifstream stat("/proc/" + std::to_string(at) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                break;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == ::getpid()) {
                found.push_back(std::stoi(name));
                break;
            }
            at = parent;
        }
    }
    return found;
}

TEST_F(DesktopWindowTest, APageLostToACrashOrAReloadGetsTheWholeTreeAsItStandsNow) {
    std::vector<ui::DomEvent> seen;
    window_->host().set_event_sink([&](const ui::DomEvent& e) {
        seen.push_back(e);
        return ui::EventOutcome{};
    });
    ui::MutationBatch batch;
    batch.ops.push_back(op(OpCode::CreateElement, 1, "p"));
    batch.ops.push_back(op(OpCode::SetAttribute, 1, "id", "kept"));
    batch.ops.push_back(op(OpCode::SetStyle, 1, "width", "120px"));
    batch.ops.push_back(op(OpCode::CreateText, 2, {}, "first"));
    batch.ops.push_back(insert(1, 2));
    batch.ops.push_back(insert(0, 1));
    batch.ops.push_back(op(OpCode::CreateElement, 3, "textarea"));
    batch.ops.push_back(op(OpCode::SetProperty, 3, "value", "draft"));
    batch.ops.push_back(op(OpCode::Listen, 3, "keydown"));
    batch.ops.push_back(insert(0, 3));
    window_->host().apply(batch);
    window_->host().add_head_element({ui::HeadKind::Stylesheet, "head.css"});
    const char* shown = R"(
        const p = document.getElementById('kept');
        const area = document.querySelector('textarea');
        return [p && p.textContent, p && p.style.width, area && area.value,
                getComputedStyle(document.getElementById('main')).color];)";
    ASSERT_TRUE(pump_until([&] {
        return value_of(shown) == Json{"first", "120px", "draft", "rgb(1, 2, 3)"};
    }));

    struct Case {
        const char* how;
        std::function<void()> lose_page;
        const char* text;  // shown while the page was away
    };
    const Case cases[] = {
        {"its process killed",
         [] {
             const auto pids = web_processes();
             ASSERT_FALSE(pids.empty());
             for (pid_t pid : pids)
                 ::kill(pid, SIGKILL);
         },
         "after the crash"},
        {"loaded again", [&] { webkit_web_view_reload(window_->web_view()); }, "after the reload"},
    };
    for (const auto& c : cases) {
        // A script asked for while the lost page applied a batch is answered all the same.
        window_->host().apply({{text_op(OpCode::SetText, 2, "before the loss")}});
        std::optional<ui::ScriptResult> held;
        window_->host().evaluate("return document.getElementById('kept').textContent;",
                                 [&](ui::ScriptResult r) { held = std::move(r); });
        c.lose_page();
        ASSERT_TRUE(pump_until([&] { return !window_->host().page_ready(); })) << c.how;
        window_->host().apply({{text_op(OpCode::SetText, 2, c.text)}});
        EXPECT_TRUE(pump_until([&] { return held.has_value(); })) << c.how;
        EXPECT_TRUE(pump_until([&] {
            return value_of(shown) == Json{c.text, "120px", "draft", "rgb(1, 2, 3)"};
        })) << c.how;
        // The listener came back with its node.
        seen.clear();
        value_of(R"(document.querySelector('textarea').dispatchEvent(
            new KeyboardEvent('keydown', {key: 'a', bubbles: true, cancelable: true}));)");
        ASSERT_EQ(seen.size(), 1u) << c.how;
        EXPECT_EQ(seen[0].target, 3u) << c.how;
    }
}

// Emits the web view's context-menu signal as a right-click would, over `context`.
std::vector<WebKitContextMenuAction> menu_after_right_click(WebKitWebView* view, guint context,
                                                            bool* shown) {
    static const WebKitContextMenuAction offered[] = {
        WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
        WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
        WEBKIT_CONTEXT_MENU_ACTION_STOP,
        WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
        WEBKIT_CONTEXT_MENU_ACTION_CUT,
        WEBKIT_CONTEXT_MENU_ACTION_COPY,
        WEBKIT_CONTEXT_MENU_ACTION_PASTE,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
        WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
        WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL,
        WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
        WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
    };
    WebKitContextMenu* menu = webkit_context_menu_new();
    for (auto action : offered) {
        webkit_context_menu_append(menu,
                                   action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                       ? webkit_context_menu_item_new_separator()
                                       : webkit_context_menu_item_new_from_stock_action(action));
    }
    GObjectPtr<WebKitHitTestResult> hit(WEBKIT_HIT_TEST_RESULT(
        g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", context, nullptr)));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    event->button.button = 3;
    gboolean handled = FALSE;
    g_signal_emit_by_name(view, "context-menu", menu, event, hit.get(), &handled);
    gdk_event_free(event);
    *shown = !handled;
    std::vector<WebKitContextMenuAction> left;
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        left.push_back(webkit_context_menu_item_is_separator(item)
                           ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                           : webkit_context_menu_item_get_stock_action(item));
    }
    g_object_unref(menu);
    return left;
}

TEST_F(DesktopWindowTest, TheContextMenuOffersEditingWhereTextIsEditedOrSelectedAndNoNavigation) {
    using Actions = std::vector<WebKitContextMenuAction>;
    const Actions editing{WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
                          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL};
    struct Case {
        const char* where;
        bool inspector;
        guint context;
        Actions expected;  // empty: no menu at all
    };
    const Case cases[] = {
        {"the page", false, WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT, {}},
        {"a link",
         false,
         WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_LINK,
         {}},
        {"a text field", false,
         WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE,
         editing},
        {"a selection", false,
         WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION,
         editing},
        {"the page, inspector asked for",
         true,
         WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT,
         {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT}},
    };
    for (const auto& c : cases) {
        std::optional<DesktopWindow> window;
        if (c.inspector) {
            ::setenv("TELMOR_INSPECTOR", "1", 1);
            WindowConfig config;
            config.assets_dir = assets_;
            window.emplace(config);
            ::unsetenv("TELMOR_INSPECTOR");
        }
        WebKitWebView* view = window ? window->web_view() : window_->web_view();
        EXPECT_EQ(webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view)),
                  c.inspector ? TRUE : FALSE)
            << c.where;
        bool shown = false;
        EXPECT_EQ(menu_after_right_click(view, c.context, &shown), c.expected) << c.where;
        EXPECT_EQ(shown, !c.expected.empty()) << c.where;
    }
}

// Asked to be smaller than its minimum (as a window manager or the user would ask), the window
// stays at the size its page needs; above it, it follows.
TEST_F(DesktopWindowTest, TheWindowKeepsItsMinimumSize) {
    WindowConfig config;
    config.width = 1200;
    config.height = 800;
    config.min_width = 1000;
    config.min_height = 650;
    config.assets_dir = assets_;
    DesktopWindow window(config);
    window.show();
    GtkWindow* gtk = window.gtk_window();
    auto size_is = [gtk](int w, int h) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(gtk, &width, &height);
        return width == w && height == h;
    };
    ASSERT_TRUE(pump_until([&] { return size_is(1200, 800); }));
    gtk_window_resize(gtk, 400, 300);
    EXPECT_TRUE(pump_until([&] { return size_is(1000, 650); }));
    gtk_window_resize(gtk, 1100, 700);
    EXPECT_TRUE(pump_until([&] { return size_is(1100, 700); }));
}

std::optional<std::string> clipboard_text() {
    GCharPtr text(gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)));
    if (!text)
        return std::nullopt;
    return std::string(text.get());
}

TEST_F(DesktopWindowTest, TheClipboardTakesTextFromThePageAndFromTheProgram) {
    EXPECT_EQ(value_of("await navigator.clipboard.writeText('from the page `${x}`'); return true;"),
              Json(true));
    EXPECT_EQ(clipboard_text(), "from the page `${x}`");
    window_->write_clipboard("from the program");
    EXPECT_EQ(clipboard_text(), "from the program");
}

TEST_F(DesktopWindowTest, TheIconComesFromImageBytes) {
    GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 16, 16));
    gdk_pixbuf_fill(pixbuf.get(), 0xff8800ff);
    gchar* buffer = nullptr;
    gsize size = 0;
    ASSERT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "png", nullptr, nullptr));
    GCharPtr owned(buffer);
    const std::span<const std::uint8_t> png(reinterpret_cast<const std::uint8_t*>(buffer), size);

    EXPECT_FALSE(window_->set_icon(png.first(20))) << "a cut image is refused";
    EXPECT_EQ(gtk_window_get_icon(window_->gtk_window()), nullptr);
    EXPECT_TRUE(window_->set_icon(png));
    GdkPixbuf* icon = gtk_window_get_icon(window_->gtk_window());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 16);

    // Or from pixels, with no encoding between.
    EXPECT_FALSE(window_->set_icon(RgbaImage{4, 4, std::vector<std::uint8_t>(15)}));
    RgbaImage pixels{32, 24, std::vector<std::uint8_t>(32 * 24 * 4, 0x7f)};
    pixels.pixels[0] = 0x10;
    ASSERT_TRUE(window_->set_icon(pixels));
    icon = gtk_window_get_icon(window_->gtk_window());
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(icon), 32);
    EXPECT_EQ(gdk_pixbuf_get_height(icon), 24);
    EXPECT_EQ(gdk_pixbuf_read_pixels(icon)[0], 0x10);
}

GtkFileChooser* open_file_chooser() {
    GList* windows = gtk_window_list_toplevels();
    GtkFileChooser* found = nullptr;
    for (GList* item = windows; item != nullptr; item = item->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) &&
            gtk_widget_get_visible(GTK_WIDGET(item->data))) {
            found = GTK_FILE_CHOOSER(item->data);
        }
    }
    g_list_free(windows);
    return found;
}

TEST_F(DesktopWindowTest, TheFileDialogAnswersTheChosenFilesOrACancel) {
    write_file(assets_ / "one.txt", "1");
    using Answer = std::optional<std::vector<fs::path>>;
    std::optional<Answer> answer;
    window_->open_files("Attach files", true, [&](Answer files) { answer = std::move(files); });
    GtkFileChooser* chooser = nullptr;
    ASSERT_TRUE(pump_until([&] { return (chooser = open_file_chooser()) != nullptr; }));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(chooser)), "Attach files");
    EXPECT_TRUE(gtk_file_chooser_get_select_multiple(chooser));
    // The folder loads in the background; the selection is made once it has. (A second
    // selection from code does not add to the first, so one file stands for several.)
    const auto selected = [&] {
        GSList* files = gtk_file_chooser_get_filenames(chooser);
        const auto count = g_slist_length(files);
        g_slist_free_full(files, g_free);
        return count;
    };
    gtk_file_chooser_select_filename(chooser, (assets_ / "one.txt").c_str());
    ASSERT_TRUE(pump_until([&] { return selected() == 1; }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    ASSERT_TRUE(answer->has_value());
    EXPECT_EQ(**answer, (std::vector<fs::path>{assets_ / "one.txt"}));

    answer.reset();
    window_->open_files("Attach files", false, [&](Answer files) { answer = std::move(files); });
    ASSERT_TRUE(pump_until([&] { return (chooser = open_file_chooser()) != nullptr; }));
    gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "a cancel is no choice";
}

}  // namespace
}  // namespace telmor::platform
