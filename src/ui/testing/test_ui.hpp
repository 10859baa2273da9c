#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/test_ui_loop.hpp"
#include "ui/element.hpp"
#include "ui/renderer.hpp"
#include "ui/testing/test_dom.hpp"
#include "ui/testing/test_host.hpp"

namespace telmor::ui::testing {

class TestUi;

// A node of the test page, for reading and acting on it.
class NodeView {
  public:
    NodeView(TestUi& ui, NodeId id) : ui_(&ui), id_(id) {}

    NodeId id() const { return id_; }
    bool exists() const;  // still in the page
    const TestNode& node() const;
    const std::string& tag() const { return node().tag; }
    std::optional<std::string> attr(const std::string& name) const;
    bool has_class(const std::string& cls) const;
    std::optional<std::string> style(const std::string& property) const;
    std::string text() const;
    std::string inner_html() const;
    std::string outer_html() const;
    const std::string& value() const { return node().value; }
    bool checked() const { return node().checked; }
    std::vector<NodeView> children() const;

    // Within this node.
    NodeView find(const Query& query) const;
    std::vector<NodeView> find_all(const Query& query) const;

  private:
    TestUi* ui_;
    NodeId id_;
};

struct KeyPress {
    std::string key = {};
    std::string code = {};
    bool shift = false;
    bool ctrl = false;
    bool alt = false;
    bool meta = false;
    // The platform's shortcut modifier (Control here, Command on Apple systems).
    bool primary = false;
    bool repeat = false;
};

// A component test's page: a UI loop, the in-memory host and a mounted tree.
//
//   TestUi ui;
//   ui.mount(component(Counter, CounterProps{3}));
//   ui.click(ui.find(by_class("inc")));
//   EXPECT_EQ(ui.find(by_class("count")).text(), "4");
//
// Every action delivers its events synchronously and then runs the loop until it is idle, so
// the page shows the result when the action returns.
class TestUi {
  public:
    TestUi();
    ~TestUi();
    TestUi(const TestUi&) = delete;
    TestUi& operator=(const TestUi&) = delete;

    void mount(Element root);
    void unmount();
    // Unmounts and keeps the loop turning a while: requests the tree's tasks had in flight are
    // cancelled on the network threads, which still post their completions to this loop, and
    // the loop must outlive them.
    void unmount_and_drain(std::chrono::milliseconds drain = std::chrono::milliseconds(200));

    rt::TestUiLoop& loop() { return loop_; }
    TestHost& host() { return host_; }
    TestDom& dom() { return host_.dom(); }
    Renderer& renderer() { return *renderer_; }

    // Runs queued work (flushes, task steps, host answers) until none is left.
    void settle() { loop_.run_until_idle(); }
    // Runs the loop until `done()` holds; false when `timeout` passed first.
    bool run_until(const std::function<bool()>& done,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        return loop_.run_until(done, timeout);
    }

    NodeView root() { return NodeView(*this, kRootNode); }
    // Exactly one match, or a failure that names the query and shows the page.
    NodeView find(const Query& query);
    std::optional<NodeView> find_optional(const Query& query);
    std::vector<NodeView> find_all(const Query& query);
    size_t count(const Query& query) { return find_all(query).size(); }
    bool exists(const Query& query) { return count(query) > 0; }
    std::string html() { return root().inner_html(); }

    // Mouse-down, mouse-up, then click (button 0); returns the click's outcome.
    EventOutcome click(const NodeView& node);
    EventOutcome click(const Query& query) { return click(find(query)); }
    // Key-down; unless prevented, a text field gets the key's effect (a character, Enter in a
    // text area, Backspace) and an input event.
    EventOutcome press_key(const NodeView& node, const KeyPress& key);
    // Types each character as a key press (a prevented one is not inserted).
    void type_text(const NodeView& node, const std::string& text);
    // Replaces the field's value at once, then fires one input event.
    EventOutcome set_value(const NodeView& node, const std::string& value);
    EventOutcome set_checked(const NodeView& node, bool checked);
    // Any event with a detail of the test's choosing.
    EventOutcome dispatch(const NodeView& node, const std::string& type,
                          Json detail = Json::object());

    // Render failures reported since mount (a throwing component, a missing context).
    const std::vector<std::string>& render_errors() const { return render_errors_; }

  private:
    EventOutcome fire(NodeId target, const std::string& type, Json detail);

    rt::TestUiLoop loop_;
    TestHost host_;
    std::unique_ptr<Renderer> renderer_;
    std::vector<std::string> render_errors_;
};

}  // namespace telmor::ui::testing
