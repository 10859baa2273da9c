// A small page for the end-to-end tests of the desktop host (tools/e2e): each section shows one
// thing the host must do in the real window, driven through WebDriver.
#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"
#include "demo_dom.hpp"
#include "platform/launch.hpp"

namespace telmor::demo {
namespace {

using ui::DomEvent;
using ui::EventOutcome;
using ui::NodeId;

// Rows built per bench click; each row pushes 13 ops (3 for the row div, 5 for each span with its
// text), 65,000 in all.
constexpr int kBenchRows = 5000;

// Writes the JSON result, or "error: " with the message, into the text node and then flushes. The
// flush is needed because the event sink flushes only after dispatching an event. The callback
// holds `dom` by reference.
ui::ResultCallback show_result(DemoDom& dom, NodeId text) {
    return [&dom, text](ui::ScriptResult result) {
        dom.set_text(text, result.ok ? result.value.dump() : "error: " + result.error);
        dom.flush();
    };
}

class DemoApp {
  public:
    // Builds every section under one grid and creates the "ready" div last. The single flush at
    // the end sends the whole page as one batch.
    explicit DemoApp(ui::Host& host) : dom_(host) {
        const NodeId app = dom_.element(
            "div", ui::kRootNode,
            {{"id", "app"},
             {"style", "display:grid;grid-template-columns:repeat(4,minmax(0,1fr));gap:8px"}});
        typing(app);
        clicks(app);
        composer(app);
        keyed_list(app);
        scripts(app);
        scrolling(app);
        inner_html(app);
        bench(app);
        dom_.element("div", app, {{"id", "ready"}});
        dom_.flush();
    }

  private:
    // A text output that wraps, so nothing pushes the page wider than the window.
    NodeId output(NodeId box, const std::string& id) {
        // Returns the id of the text node inside the pre, not the pre itself, so callers can pass
        // it straight to set_text.
        return dom_.text(
            dom_.element("pre", box,
                         {{"id", id}, {"style", "white-space:pre-wrap;overflow-wrap:anywhere"}}),
            "");
    }

    // Returns the section node so the caller adds its controls after the title.
    NodeId section(NodeId app, const std::string& title) {
        const NodeId box = dom_.element("section", app);
        dom_.text(dom_.element("h3", box), title);
        return box;
    }

    void typing(NodeId app) {
        const NodeId box = section(app, "Typing");
        const NodeId input = dom_.element("input", box, {{"id", "name"}});
        const NodeId echo = dom_.text(dom_.element("span", box, {{"id", "echo"}}), "");
        // Copies the event's "value" into the echo, or an empty string when the detail has no
        // value.
        dom_.on(input, "input", [this, echo](const DomEvent& e) {
            dom_.set_text(echo, e.detail.value("value", ""));
            return EventOutcome{};
        });
    }

    void clicks(NodeId app) {
        const NodeId box = section(app, "Clicks");
        const NodeId outer = dom_.element("div", box, {{"id", "outer"}});
        const NodeId stop = dom_.element("button", outer, {{"id", "stop"}});
        dom_.text(stop, "stops");
        const NodeId pass = dom_.element("button", outer, {{"id", "pass"}});
        dom_.text(pass, "passes");
        const NodeId counts = dom_.text(dom_.element("span", box, {{"id", "counts"}}), "");
        // Rewrites the counts text from the three member counters; the first call sets "outer=0
        // stop=0 pass=0".
        auto show = [this, counts] {
            dom_.set_text(counts, "outer=" + std::to_string(outer_clicks_) +
                                      " stop=" + std::to_string(stop_clicks_) +
                                      " pass=" + std::to_string(pass_clicks_));
        };
        show();
        dom_.on(outer, "click", [this, show](const DomEvent&) {
            ++outer_clicks_;
            show();
            return EventOutcome{};
        });
        // Returning stop_propagation makes DemoDom::dispatch stop before the outer div, so only
        // stop_clicks_ rises.
        dom_.on(stop, "click", [this, show](const DomEvent&) {
            ++stop_clicks_;
            show();
            return EventOutcome{.stop_propagation = true};
        });
        // No stop here, so dispatch goes on to the outer div: one click leaves pass=1 and outer=1.
        dom_.on(pass, "click", [this, show](const DomEvent&) {
            ++pass_clicks_;
            show();
            return EventOutcome{};
        });
    }

    // Enter sends the text; Shift+Enter is left to the text area, which adds a line.
    void composer(NodeId app) {
        const NodeId box = section(app, "Composer");
        const NodeId area = dom_.element("textarea", box, {{"id", "composer"}});
        const NodeId sent = output(box, "sent");
        // There is no input handler; the current text arrives in the keydown detail as "value".
        dom_.on(area, "keydown", [this, area, sent](const DomEvent& e) {
            if (e.detail.value("key", "") != "Enter" || e.detail.value("shift", false))
                return EventOutcome{};
            dom_.set_text(sent, e.detail.value("value", ""));
            // Clears the textarea through its value property and cancels the Enter so no newline
            // is added.
            dom_.set_property(area, "value", "");
            return EventOutcome{.prevent_default = true};
        });
    }

    // Primary+ArrowDown in an item's input reverses the list; the input keeps the focus.
    void keyed_list(NodeId app) {
        const NodeId box = section(app, "Keyed list");
        const NodeId list = dom_.element("ul", box, {{"id", "list"}});
        // Each li and its input carry the same data-key; items_ records the li ids in display
        // order.
        for (const std::string key : {"a", "b", "c", "d"}) {
            const NodeId item = dom_.element("li", list, {{"data-key", key}});
            dom_.text(item, key);
            dom_.element("input", item, {{"class", "item-input"}, {"data-key", key}});
            items_.push_back(item);
        }
        // The handler sits on the list, and keydowns on an item's input reach it because dispatch
        // climbs input, then li, then list through the recorded parents.
        dom_.on(list, "keydown", [this, list](const DomEvent& e) {
            if (e.detail.value("key", "") != "ArrowDown" || !e.detail.value("primary", false)) {
                return EventOutcome{};
            }
            // Reverses the recorded order, then re-inserts each li at the end. With d,c,b,a they
            // end up in that order, and each li is moved together with its input rather than
            // recreated.
            std::reverse(items_.begin(), items_.end());
            for (const NodeId item : items_)
                dom_.move_to_end(list, item);
            return EventOutcome{.prevent_default = true};
        });
    }

    void scripts(NodeId app) {
        const NodeId box = section(app, "Scripts");
        const NodeId ok = dom_.element("button", box, {{"id", "eval"}});
        dom_.text(ok, "evaluate");
        const NodeId failing = dom_.element("button", box, {{"id", "eval-fail"}});
        dom_.text(failing, "evaluate a failing script");
        const NodeId result = output(box, "eval-result");
        // The script awaits a timer before reading the title, so the result is delivered after a
        // delay as an object with sum 5, the title and a mixed list.
        dom_.on(ok, "click", [this, result](const DomEvent&) {
            dom_.host().evaluate(
                "const title = await new Promise((resolve) => setTimeout(() => "
                "resolve(document.title), 1));"
                "return {sum: 2 + 3, title, list: [true, null, 'x']};",
                show_result(dom_, result));
            return EventOutcome{};
        });
        dom_.on(failing, "click", [this, result](const DomEvent&) {
            // The thrown error comes back as a failed result, shown as "error: " followed by the
            // message.
            dom_.host().evaluate("throw new Error('boom');", show_result(dom_, result));
            return EventOutcome{};
        });
    }

    void scrolling(NodeId app) {
        const NodeId box = section(app, "Scrolling");
        const NodeId scroller = dom_.element(
            "div", box,
            {{"id", "scroller"}, {"style", "height:120px;overflow:auto;border:1px solid"}});
        // Stays 0 until the loop reaches row 80, which becomes the scroll target.
        NodeId target = 0;
        for (int i = 0; i < 100; ++i) {
            const NodeId row = dom_.element("div", scroller, {{"id", "row-" + std::to_string(i)}});
            dom_.text(row, "row " + std::to_string(i));
            if (i == 80)
                target = row;
        }
        const NodeId button = dom_.element("button", box, {{"id", "scroll-to-row"}});
        dom_.text(button, "bring row 80 into view");
        const NodeId measured = output(box, "scroll-measure");
        const NodeId seen = output(box, "scroll-seen");
        // Shows the reported scroll_top as a decimal string, or -1.000000 when the detail has
        // none.
        dom_.on(scroller, "scroll", [this, seen](const DomEvent& e) {
            dom_.set_text(seen, std::to_string(e.detail.value("scroll_top", -1.0)));
            return EventOutcome{};
        });
        dom_.on(button, "click", [this, scroller, target, measured](const DomEvent&) {
            // Scrolls row 80 into view without smoothing and ignores that call's result, then
            // measures the scroller and shows the measurement.
            dom_.host().element_call(target, ui::ElementOp::ScrollIntoView, {{"smooth", false}},
                                     [](ui::ScriptResult) {});
            dom_.host().element_call(scroller, ui::ElementOp::Measure, Json::object(),
                                     show_result(dom_, measured));
            return EventOutcome{};
        });
    }

    // Markup from elsewhere (rendered Markdown): its handlers must not run, and a click inside
    // it reaches the node that holds it.
    void inner_html(NodeId app) {
        const NodeId box = section(app, "Inner HTML");
        const NodeId button = dom_.element("button", box, {{"id", "show-html"}});
        dom_.text(button, "show markup");
        const NodeId holder = dom_.element("div", box, {{"id", "markup"}});
        const NodeId clicks = output(box, "markup-clicks");
        dom_.on(button, "click", [this, holder](const DomEvent&) {
            // The markup carries an inline onerror handler and a data-node attribute, giving the
            // tests something to check against.
            dom_.set_inner_html(holder,
                                "<p>Some <b class=\"inner-bold\" data-node=\"1\">bold</b> text</p>"
                                "<img src=\"x\" onerror=\"window.__pwned = true\">");
            return EventOutcome{};
        });
        // Dispatch climbs only through nodes DemoDom created. This handler runs when the host
        // delivers the click to the holder, and the text then says whether the target was the
        // holder or another node.
        dom_.on(holder, "click", [this, holder, clicks](const DomEvent& e) {
            dom_.set_text(clicks,
                          e.target == holder ? "holder" : "node " + std::to_string(e.target));
            return EventOutcome{};
        });
    }

    // The first render of many rows: from the batch leaving the program to the page having
    // applied it and laid it out.
    void bench(NodeId app) {
        const NodeId box = section(app, "Bench");
        const NodeId button = dom_.element("button", box, {{"id", "bench"}});
        dom_.text(button, "render rows");
        const NodeId result = output(box, "bench-result");
        const NodeId rows = dom_.element("div", box, {{"id", "bench-rows"}});
        dom_.on(button, "click", [this, rows, result](const DomEvent&) {
            // Sends anything already pending first, so neither the op count nor the timing
            // includes earlier changes.
            dom_.flush();
            for (int i = 0; i < kBenchRows; ++i) {
                const NodeId row = dom_.element("div", rows, {{"class", "bench-row"}});
                dom_.text(dom_.element("span", row, {{"class", "index"}}), std::to_string(i));
                dom_.text(dom_.element("span", row, {{"class", "label"}}),
                          "row number " + std::to_string(i));
            }
            // Taking the batch empties the pending one, so a later flush does not send the rows
            // again.
            auto batch = dom_.take_batch();
            const auto ops = batch.size();
            // Timing starts after the rows are built, so it covers only applying the batch and the
            // script that follows.
            const auto start = std::chrono::steady_clock::now();
            dom_.host().apply(batch);
            // Reading offsetHeight forces layout before the rows are counted, so the answer
            // arrives only after layout.
            dom_.host().evaluate(
                "document.body.offsetHeight; return "
                "document.querySelectorAll('.bench-row').length;",
                [this, result, start, ops](ui::ScriptResult answer) {
                    const auto ms = std::chrono::duration<double, std::milli>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
                    LOG_INFO("demo", "rows rendered", log::field("rows", answer.value.dump()),
                             log::field("ops", ops), log::field("ms", ms));
                    dom_.set_text(result, answer.value.dump() + " rows, " + std::to_string(ops) +
                                              " ops, " + std::to_string(ms) + " ms");
                    // The result text is set inside a script callback, outside event dispatch, so
                    // it needs its own flush.
                    dom_.flush();
                });
            return EventOutcome{};
        });
    }

    DemoDom dom_;
    int outer_clicks_ = 0;
    int stop_clicks_ = 0;
    int pass_clicks_ = 0;
    // Ids of the list items in their current display order, changed by each reversal.
    std::vector<NodeId> items_;
};

}  // namespace
}  // namespace telmor::demo

int main() {
    using namespace telmor;
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    log::add_layer(std::make_shared<log::ConsoleLayer>());
    platform::WindowConfig config;
    config.title = "Host demo";
    config.width = 1000;
    config.height = 800;
    // The window's host is handed to DemoApp, which builds the page at construction; the factory
    // returns it as a shared pointer.
    return platform::launch(config, [](platform::DesktopWindow& window) {
        return std::make_shared<demo::DemoApp>(window.host());
    });
}
