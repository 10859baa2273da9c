/*
 * Creates and provides the context panel's state, opens tabs in it, and draws a plain panel from
 * it: a tab strip whose tabs activate on click, a close button and an empty body. The state starts
 * closed, with no tabs, no active tab and a width of 540. open_tab and the close button change
 * only the state's signals, and the panel follows on its next render.
 */
#include "components/context_panel/context_panel_stand_in.hpp"

#include <algorithm>
#include <cmath>

#include "ui/hooks.hpp"

namespace telmor::components {

ContextPanelState provide_context_panel() {
    ContextPanelState state{
        ui::use_signal(false),
        ui::use_signal(std::vector<ContextTab>{}),
        ui::use_signal(std::optional<std::string>{}),
        ui::use_signal(540.0),
    };
    return ui::provide_context(state);
}

void open_tab(const ContextPanelState& state, ContextTab tab) {
    // Read with peek, since this runs outside any render.
    const auto& tabs = state.tabs.peek();
    const bool present =
        std::any_of(tabs.begin(), tabs.end(), [&](const ContextTab& t) { return t.id == tab.id; });
    // The id is copied first because tab may be moved into the list.
    const std::string id = tab.id;
    // A tab already open keeps its place and contents; the new tab's title and content are
    // dropped, and only its id is made active.
    if (!present)
        state.tabs.update([&](std::vector<ContextTab>& list) { list.push_back(std::move(tab)); });
    state.active_tab.set(id);
    state.open.set(true);
}

namespace {

// A width with a fraction loses the trailing zeros of to_string, e.g. 540.5 gives "540.500000",
// which is cut to "540.5".
std::string width_text(double width) {
    // Whole numbers without a fraction (540.0 is 540).
    if (std::floor(width) == width)
        return std::to_string(static_cast<long long>(width));
    auto text = std::to_string(width);
    text.erase(text.find_last_not_of('0') + 1);
    return text;
}

}  // namespace

ui::Element ContextPanel() {
    auto state = ui::use_context<ContextPanelState>();
    const bool open = state.open.read();
    auto panel = ui::div()
                     .cls(open ? "context-panel open" : "context-panel")
                     .attr("style", "width: " + width_text(open ? state.width.read() : 0) + "px;");
    // A closed panel is only the zero-width element, with no strip or body.
    if (!open)
        return panel;

    const auto& active = state.active_tab.read();
    auto strip = ui::div().cls("context-panel-tabs");
    for (const auto& tab : state.tabs.read()) {
        const std::string id = tab.id;
        strip.child(ui::div()
                        .key(id)
                        .cls(active == id ? "ctx-tab active" : "ctx-tab")
                        .on("click", [state, id] { state.active_tab.set(id); })
                        .child(ui::span().cls("ctx-tab-title").text(tab.title)));
    }
    strip.child(ui::div().cls("ctx-tab-spacer"));
    strip.child(ui::button().cls("context-panel-close").text("×").on("click", [state] {
        state.open.set(false);
    }));
    return std::move(panel).child(
        ui::div()
            .cls("context-panel-inner")
            .child(std::move(strip))
            .child(ui::div()
                       .cls("context-panel-body")
                       .child(ui::div().cls("context-panel-empty").text("No content selected"))));
}

}  // namespace telmor::components
