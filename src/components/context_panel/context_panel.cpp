/*
 * Renders the context panel from the shared ContextPanelState: a tab strip whose tabs activate on
 * click and close on their × or a middle click, the active tab's view, a close button and a resize
 * handle. Pressing the handle records the starting pointer x and panel width in local signals and
 * adds an overlay that turns mouse moves into new widths until the button is released. Closing the
 * last tab also closes the panel. Every change goes through the state's signals, and the panel
 * redraws from them.
 */
#include "components/context_panel/context_panel.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "components/context_panel/artifact_view_panel.hpp"
#include "components/context_panel/file_views.hpp"
#include "components/context_panel/service_log_view.hpp"
#include "components/context_panel/state/context_panel_state.hpp"
#include "components/context_panel/state/panel_geometry.hpp"
#include "components/name/name_text.hpp"
#include "ui/hooks.hpp"

namespace telmor::components {
namespace {

// A resize drag's local state: whether one is on, and the pointer x and panel width at its start,
// which each move measures from.
struct Drag {
    ui::Signal<bool> dragging;
    ui::Signal<double> start_x;
    ui::Signal<double> start_width;
};

void close_tab_of(const ContextPanelState& state, const std::string& id) {
    // Read with peek, since this runs in event handlers rather than in a render; close_tab decides
    // which tabs remain and which one becomes active.
    auto after = close_tab(state.tabs.peek(), state.active_tab.peek(), id);
    const bool none_left = after.tabs.empty();
    state.tabs.set(std::move(after.tabs));
    state.active_tab.set(std::move(after.active_tab));
    // Emptiness is taken before after.tabs is moved out; a strip left empty closes the panel.
    if (none_left)
        state.open.set(false);
}

// The view of a tab's content. The key is the view's identity: the same key keeps the view
// (and what it loaded); another key makes a fresh one that loads anew. Service-log views carry
// none, so switching between two services hands the one view the other name.
ui::Element content_view(const ContextContent& content) {
    struct Visit {
        ui::Element operator()(const ServiceLogs& c) const {
            return ui::component(ServiceLogView, ServiceLogViewProps{c.name});
        }
        ui::Element operator()(const CodeFile& c) const {
            // The prefixes keep a code, a diff and a preview view of the same path apart, each
            // with a view of its own.
            return ui::component(CodeFileView, FileViewProps{c.path}).key("code:" + c.path);
        }
        ui::Element operator()(const DiffFile& c) const {
            return ui::component(DiffFileView, FileViewProps{c.path}).key("diff:" + c.path);
        }
        ui::Element operator()(const MarkdownFile& c) const {
            return ui::component(MarkdownPreviewView, FileViewProps{c.path}).key("md:" + c.path);
        }
        ui::Element operator()(const ArtifactRecord& c) const {
            // Kind and id both go into the key, so another record always mounts a fresh panel that
            // loads it.
            return ui::component(ArtifactViewPanel, ArtifactViewPanelProps{c.kind, c.id})
                .key("artifact:" + c.kind + ":" + c.id);
        }
    };
    return std::visit(Visit{}, content);
}

// What a tab's title stands for in full: a file's path (two files of one name read alike in
// the strip), else the title itself.
std::string tab_hint(const ContextTab& tab) {
    struct Visit {
        const std::string& title;
        std::string operator()(const CodeFile& c) const { return c.path; }
        std::string operator()(const DiffFile& c) const { return c.path; }
        std::string operator()(const MarkdownFile& c) const { return c.path; }
        std::string operator()(const ServiceLogs&) const { return title; }
        std::string operator()(const ArtifactRecord&) const { return title; }
    };
    return std::visit(Visit{tab.title}, tab.content);
}

ui::Element tab_element(const ContextPanelState& state, const ContextTab& tab, bool active) {
    const std::string id = tab.id;
    auto element = ui::div();
    if (active) {
        // The active tab is a node of its own, so every activation mounts it and brings it
        // into the strip's view, however far the strip was scrolled.
        element.key(id + "#active").on_mounted([](ui::ElementHandle handle) {
            // Scrolling runs in a detached UI task and its result is discarded, so a scroll that
            // fails changes nothing.
            rt::spawn_ui([handle]() -> rt::Task<void> {
                (void)co_await handle.scroll_into_view(false);
            }).detach();
        });
    } else {
        element.key(id);
    }
    return std::move(element)
        .cls(active ? "ctx-tab active" : "ctx-tab")
        .attr("title", name_title(tab_hint(tab)))
        .on("click", [state, id] { state.active_tab.set(id); })
        .on("mousedown",
            [state, id](ui::Event& e) {
                if (e.button() != 1)
                    return;  // only the middle button closes
                // Stopped so the press goes no further than the tab.
                e.stop_propagation();
                close_tab_of(state, id);
            })
        .child(ui::span().cls("ctx-tab-title").child(name_text(tab.title)))
        .child(ui::button().cls("ctx-tab-close").text("×").on("click", [state, id](ui::Event& e) {
            // Stopped so the click does not also reach the tab, whose own handler would make the
            // closed tab's id active again.
            e.stop_propagation();
            close_tab_of(state, id);
        }));
}

ui::Element body(const ContextPanelState& state) {
    const auto& active = state.active_tab.read();
    const auto& tabs = state.tabs.read();
    // An unset active tab matches nothing, as does an id no longer among the tabs; both show the
    // empty text.
    auto it = std::find_if(tabs.begin(), tabs.end(),
                           [&](const ContextTab& t) { return active && t.id == *active; });
    auto element = ui::div().cls("context-panel-body");
    if (it == tabs.end())
        return std::move(element).child(
            ui::div().cls("context-panel-empty").text("No content selected"));
    return std::move(element).child(content_view(it->content));
}

}  // namespace

ui::Element ContextPanel() {
    auto state = ui::use_context<ContextPanelState>();
    const Drag drag{ui::use_signal(false), ui::use_signal(0.0), ui::use_signal(0.0)};
    const bool open = state.open.read();
    const bool dragging = drag.dragging.read();

    // The overlay exists only while a drag is on; its handlers move the width and end the drag.
    auto overlay =
        dragging ? ui::div()
                       .cls("ctx-drag-overlay")
                       .on("mousemove",
                           [state, drag](ui::Event& e) {
                               // Released outside the window, the page never saw the mouseup:
                               // the first move back without the button ends the drag.
                               if ((e.detail().value("buttons", 0) & 1) == 0) {
                                   drag.dragging.set(false);
                                   return;
                               }
                               // Measured from where the drag began rather than from the last
                               // move, with peek so the handler does not subscribe.
                               state.width.set(dragged_width(drag.start_width.peek(),
                                                             drag.start_x.peek(), e.client_x()));
                           })
                       .on("mouseup", [drag] { drag.dragging.set(false); })
                 : ui::nothing();

    // A closed panel is drawn at width 0 while the saved width stays for the next opening.
    const double width = open ? state.width.read() : 0.0;
    auto panel = ui::div()
                     .cls(open ? "context-panel open" : "context-panel")
                     .attr("style", "width: " + width_text(width) + "px;" +
                                        (dragging ? " transition: none;" : ""));
    if (open) {
        const auto& active = state.active_tab.read();
        auto strip = ui::div().cls("context-panel-tabs");
        for (const auto& tab : state.tabs.read())
            strip.child(tab_element(state, tab, active == tab.id));
        strip.child(ui::div().cls("ctx-tab-spacer"));
        strip.child(ui::button().cls("context-panel-close").text("×").on("click", [state] {
            state.open.set(false);
        }));
        panel.child(
            ui::div().cls("context-panel-resize").on("mousedown", [state, drag](ui::Event& e) {
                e.stop_propagation();
                drag.start_x.set(e.client_x());
                drag.start_width.set(state.width.peek());
                drag.dragging.set(true);
            }));
        panel.child(
            ui::div().cls("context-panel-inner").child(std::move(strip)).child(body(state)));
    }
    // Overlay first, then the panel; ui::nothing() takes the overlay's place when no drag is on.
    std::vector<ui::Element> parts;
    parts.push_back(std::move(overlay));
    parts.push_back(std::move(panel));
    return ui::fragment(std::move(parts));
}

}  // namespace telmor::components
