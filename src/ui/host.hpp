#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/json.hpp"

// The boundary between the component tree and whatever shows it: the desktop window's web view
// or the in-memory DOM of tests. The tree speaks only in node ids and mutation batches, so both
// hosts stay small and the renderer never knows which one it talks to. UI thread only.
namespace telmor::ui {

// Ids name nodes the renderer created. 0 is the root container the host provides; ids are never
// reused while the host lives.
using NodeId = std::uint32_t;
inline constexpr NodeId kRootNode = 0;

// The numeric values are the wire codes of mutation_json.hpp: append only, never renumber.
enum class OpCode : std::uint8_t {
    CreateElement = 0,    // node, name = tag
    CreateText = 1,       // node, value = text
    SetAttribute = 2,     // node, name, value
    RemoveAttribute = 3,  // node, name
    SetProperty = 4,      // node, name = "value" | "checked", value (checked: "true" | "false")
    SetText = 5,          // node (a text node), value
    SetInnerHtml = 6,     // node, value = HTML from outside: the page keeps only what its
                          // sanitizer allows; the node's former children are gone

    SetStyle = 7,      // node, name = CSS property, value
    RemoveStyle = 8,   // node, name = CSS property
    InsertBefore = 9,  // node = parent, child, before (0 = append); moves an attached child
    Remove = 10,       // node: detached; the host forgets it and every id below it
    Listen = 11,       // node, name = event type
    Unlisten = 12,     // node, name = event type
    SetOwnHtml = 13,   // node, value = the program's own markup, set as it is; the node's
                       // former children are gone
};

struct Mutation {
    OpCode op{};
    NodeId node = 0;
    NodeId child = 0;   // InsertBefore only
    NodeId before = 0;  // InsertBefore only
    std::string name;
    std::string value;

    friend bool operator==(const Mutation&, const Mutation&) = default;
};

// One flush's worth of changes, applied in order and at once.
struct MutationBatch {
    std::vector<Mutation> ops;
    bool empty() const { return ops.empty(); }
    size_t size() const { return ops.size(); }
};

// A DOM event as the host saw it, delivered once per DOM event for the target the host found:
// the nearest node with an id at or above the event's real target (for events that do not
// bubble, such as "focus", "blur", "mouseenter", "mouseleave", "scroll", only when the real
// target has an id itself). The dispatcher bubbles it through the ancestors' listeners.
//
// Detail keys, each present when the event has it:
//   mouse:  "button", "buttons" (numbers), "client_x", "client_y" (numbers)
//   keys:   "key", "code" (texts), "repeat", "is_composing" (bools)
//   both:   "ctrl", "shift", "alt", "meta" (bools)
//   input:  "value" (text), "checked" (bool) — the target's state after the change
//   scroll: "scroll_top", "scroll_left", "scroll_width", "scroll_height",
//           "client_width", "client_height" (numbers)
struct DomEvent {
    NodeId target = 0;
    std::string type;
    Json detail = Json::object();
};

// What the handlers decided; the host applies it to the DOM event before it returns.
struct EventOutcome {
    bool prevent_default = false;
    bool stop_propagation = false;
    friend bool operator==(const EventOutcome&, const EventOutcome&) = default;
};

// Called by the host, synchronously, on the UI thread, for every delivered event.
using EventSink = std::function<EventOutcome(const DomEvent&)>;

// The answer of a script or an element call: `ok` with a JSON value, or an error text.
struct ScriptResult {
    bool ok = false;
    Json value;
    std::string error;

    static ScriptResult success(Json v) { return {true, std::move(v), {}}; }
    static ScriptResult failure(std::string e) { return {false, Json(), std::move(e)}; }
};
using ResultCallback = std::function<void(ScriptResult)>;

enum class ElementOp : std::uint8_t {
    ScrollIntoView = 0,  // args {"smooth": bool}; answers null
    ScrollTo = 1,        // args {"top": number, "left": number, "smooth": bool}; answers null
    Focus = 2,           // args {}; answers null
    // args {}; answers {"x","y","width","height" (bounding rectangle), "scroll_top",
    // "scroll_left", "scroll_width", "scroll_height", "client_width", "client_height"}
    Measure = 3,
};

enum class HeadKind : std::uint8_t { Stylesheet = 0, Script = 1 };

struct HeadElement {
    HeadKind kind{};
    // A file name in the assets folder ("main.css") or an absolute URL.
    std::string href;
    friend bool operator==(const HeadElement&, const HeadElement&) = default;
};

class Host {
  public:
    virtual ~Host() = default;

    virtual void apply(const MutationBatch& batch) = 0;
    // The host calls `sink` for each DOM event until another sink (or none) is set.
    virtual void set_event_sink(EventSink sink) = 0;

    // Runs `script` in the page as the body of a function and answers with the JSON of its
    // return value (a promise is awaited). `done` is called exactly once, on the UI thread,
    // never inline.
    virtual void evaluate(std::string script, ResultCallback done) = 0;
    // Same answering rules as evaluate(); an unknown node answers a failure.
    virtual void element_call(NodeId node, ElementOp op, Json args, ResultCallback done) = 0;

    virtual void add_head_element(HeadElement element) = 0;

    // The native window: follow the pointer while the mouse button is held (called from a
    // mouse-down handler), and switch between maximised and normal.
    virtual void start_window_drag() = 0;
    virtual void toggle_maximized() = 0;

    // The desktop's file-open dialog; answers (like evaluate) with a JSON array of the chosen
    // paths in order, or null when the user cancelled.
    virtual void choose_files(std::string title, bool several, ResultCallback done) = 0;
};

}  // namespace telmor::ui
