// The input part of the host demo built from components, so the end-to-end input tests also run
// through the renderer's diff: the same page, the same selectors, the same expectations.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"
#include "platform/launch.hpp"
#include "ui/ui.hpp"

namespace telmor::demo {
namespace {

using ui::el;
using ui::Element;

// Puts the content after an h3 title inside a section element, the same shape the hand-built demo
// uses.
Element section(const std::string& title, std::vector<Element> content) {
    return el("section").child(el("h3").text(title)).children(std::move(content));
}

Element typing() {
    // The signal holds the typed text; each input event replaces it, and the echo span's text is
    // read from it when this element tree is built.
    auto name = ui::use_signal(std::string());
    std::vector<Element> content;
    content.push_back(
        ui::input().attr("id", "name").on("input", [name](ui::Event& e) { name.set(e.value()); }));
    content.push_back(ui::span().attr("id", "echo").text(name.read()));
    return section("Typing", std::move(content));
}

// Click counters kept as one signal value; the defaulted equality compares all three fields member
// by member.
struct Counts {
    int outer = 0;
    int stop = 0;
    int pass = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

Element clicks() {
    auto counts = ui::use_signal(Counts{});
    // `c` refers to the signal's value at build time and is used only for the counts text below;
    // the handlers change the signal through `update` instead.
    const auto& c = counts.read();
    std::vector<Element> content;
    content.push_back(
        ui::div()
            .attr("id", "outer")
            .on("click", [counts] { counts.update([](Counts& n) { ++n.outer; }); })
            .child(ui::button()
                       .attr("id", "stop")
                       .text("stops")
                       .on("click",
                           [counts](ui::Event& e) {
                               // Stopping propagation keeps the click from reaching the outer div:
                               // clicking "stops" once gives outer=0 stop=1 pass=0.
                               e.stop_propagation();
                               counts.update([](Counts& n) { ++n.stop; });
                           }))
            .child(ui::button().attr("id", "pass").text("passes").on("click", [counts] {
                // This handler does not stop propagation, so one click on "passes" also runs the
                // outer handler and gives outer=1 stop=0 pass=1.
                counts.update([](Counts& n) { ++n.pass; });
            })));
    content.push_back(ui::span()
                          .attr("id", "counts")
                          .text("outer=" + std::to_string(c.outer) + " stop=" +
                                std::to_string(c.stop) + " pass=" + std::to_string(c.pass)));
    return section("Clicks", std::move(content));
}

Element composer() {
    auto draft = ui::use_signal(std::string());
    auto sent = ui::use_signal(std::string());
    std::vector<Element> content;
    // The textarea's value is bound to the draft, so clearing the draft is what empties the box
    // after sending.
    content.push_back(el("textarea")
                          .attr("id", "composer")
                          .value(draft.read())
                          .on("input", [draft](ui::Event& e) { draft.set(e.value()); })
                          .on("keydown", [draft, sent](ui::Event& e) {
                              // Only a plain Enter sends; Shift+Enter returns early and the
                              // textarea's own behaviour adds a line.
                              if (e.key() != "Enter" || e.shift())
                                  return;
                              // Cancelling the default keeps the Enter from inserting a newline
                              // into the text being sent.
                              e.prevent_default();
                              // Takes the text from the keydown event itself rather than from the
                              // draft signal.
                              sent.set(e.value());
                              draft.set("");
                          }));
    content.push_back(el("pre").attr("id", "sent").text(sent.read()));
    return section("Composer", std::move(content));
}

Element keyed_list() {
    // Starts as a, b, c, d; each string is both the item's key and its data-key, so the selectors
    // find the same items after a reorder.
    auto keys = ui::use_signal(std::vector<std::string>{"a", "b", "c", "d"});
    std::vector<Element> items;
    for (const auto& key : keys.read()) {
        items.push_back(el("li")
                            .key(key)
                            .attr("data-key", key)
                            .text(key)
                            .child(ui::input().cls("item-input").attr("data-key", key)));
    }
    std::vector<Element> content;
    content.push_back(
        el("ul").attr("id", "list").children(std::move(items)).on("keydown", [keys](ui::Event& e) {
            // Keydowns from the item inputs reach this handler on the list; anything other than
            // primary modifier plus ArrowDown is ignored.
            if (e.key() != "ArrowDown" || !e.primary())
                return;
            e.prevent_default();
            // Reverses the order in place: a,b,c,d becomes d,c,b,a, and a second press restores
            // a,b,c,d.
            keys.update([](std::vector<std::string>& k) { std::reverse(k.begin(), k.end()); });
        }));
    return section("Keyed list", std::move(content));
}

// Lays the four sections out in a four-column grid and creates the "ready" div after all of them.
Element demo() {
    return ui::div()
        .attr("id", "app")
        .style("display", "grid")
        .style("grid-template-columns", "repeat(4,minmax(0,1fr))")
        .child(ui::component(typing))
        .child(ui::component(clicks))
        .child(ui::component(composer))
        .child(ui::component(keyed_list))
        .child(ui::div().attr("id", "ready"));
}

}  // namespace
}  // namespace telmor::demo

int main() {
    using namespace telmor;
    // The log filter comes from the environment variable named by `log::filter_env_var`, and
    // console output is added as a log layer.
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    log::add_layer(std::make_shared<log::ConsoleLayer>());
    platform::WindowConfig config;
    config.title = "Component demo";
    config.width = 1000;
    config.height = 600;
    // The window is opened with this size and title, and the callback supplies the demo as the
    // root component.
    return platform::launch(config, [] { return ui::component(demo::demo); });
}
