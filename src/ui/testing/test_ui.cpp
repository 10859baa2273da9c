/*
 * Lets a test drive a mounted component the way a user would. NodeView reads one node of the
 * in-memory page through its TestUi. TestUi mounts a Renderer on the test host and turns user
 * actions into DOM events. Every action goes through fire, which refuses nodes that have left the
 * page, delivers the event to the host and then settles the loop, so a later read sees the
 * re-rendered page. Key presses write the field's value into the DOM before firing input, and
 * set_value and set_checked write it directly without key events.
 */
#include "ui/testing/test_ui.hpp"

#include <algorithm>
#include <stdexcept>

#include "base/utf8.hpp"

namespace telmor::ui::testing {

// ---- NodeView ----------------------------------------------------------------------------

bool NodeView::exists() const {
    // The root counts as present whenever the DOM holds it. Any other node must also be attached,
    // since the DOM can still hold a node whose attached flag is false.
    return ui_->dom().contains(id_) && (id_ == kRootNode || ui_->dom().node(id_).attached);
}
const TestNode& NodeView::node() const {
    return ui_->dom().node(id_);
}
std::optional<std::string> NodeView::attr(const std::string& name) const {
    return ui_->dom().attr(id_, name);
}
bool NodeView::has_class(const std::string& cls) const {
    return ui_->dom().has_class(id_, cls);
}
std::optional<std::string> NodeView::style(const std::string& property) const {
    // A linear scan over the node's style pairs; if a property appears twice, the first pair wins.
    for (const auto& [n, v] : node().styles) {
        if (n == property)
            return v;
    }
    return std::nullopt;
}
std::string NodeView::text() const {
    return ui_->dom().text_content(id_);
}
std::string NodeView::inner_html() const {
    return ui_->dom().inner_html(id_);
}
std::string NodeView::outer_html() const {
    return ui_->dom().outer_html(id_);
}

std::vector<NodeView> NodeView::children() const {
    std::vector<NodeView> out;
    for (auto c : node().children)
        out.emplace_back(*ui_, c);
    return out;
}

std::vector<NodeView> NodeView::find_all(const Query& query) const {
    std::vector<NodeView> out;
    // The DOM's search is rooted at this node, so matches are limited to its part of the page.
    for (auto id : ui_->dom().find_all(query, id_))
        out.emplace_back(*ui_, id);
    return out;
}

NodeView NodeView::find(const Query& query) const {
    auto all = find_all(query);
    // Both no match and several matches throw; the message carries this node's inner HTML to show
    // what was searched.
    if (all.size() != 1) {
        throw std::runtime_error("expected one element matching" + query.describe() + ", found " +
                                 std::to_string(all.size()) + " in:\n" + inner_html());
    }
    return all.front();
}

// ---- TestUi ------------------------------------------------------------------------------

TestUi::TestUi() = default;

TestUi::~TestUi() {
    // Resets the renderer and drains the loop while loop_ and host_ still exist.
    unmount();
}

void TestUi::mount(Element root) {
    // The error callback captures this, which holds because the destructor resets the renderer
    // first. Settling right away runs the first render's queued work before mount returns.
    renderer_ = std::make_unique<Renderer>(
        host_, std::move(root), [this](const std::string& e) { render_errors_.push_back(e); });
    settle();
}

void TestUi::unmount() {
    // Resetting an empty renderer does nothing, so the destructor's unmount after an explicit one
    // only drains the loop again.
    renderer_.reset();
    // Let cancelled tasks' queued work drain while the loop still exists.
    loop_.run_until_idle();
}

void TestUi::unmount_and_drain(std::chrono::milliseconds drain) {
    unmount();
    // Unlike settle, run_for keeps turning for a fixed time, because completions posted from
    // network threads can arrive after the loop has gone idle.
    loop_.run_for(drain);
}

NodeView TestUi::find(const Query& query) {
    return root().find(query);
}

std::optional<NodeView> TestUi::find_optional(const Query& query) {
    auto all = find_all(query);
    if (all.empty())
        return std::nullopt;
    // With several matches, find repeats the search and throws the same message that find gives.
    if (all.size() > 1)
        return find(query);  // throws with the page shown
    return all.front();
}

std::vector<NodeView> TestUi::find_all(const Query& query) {
    return root().find_all(query);
}

EventOutcome TestUi::fire(NodeId target, const std::string& type, Json detail) {
    // Unlike NodeView::exists, there is no exception for the root here: the target must be
    // attached.
    if (!dom().contains(target) || !dom().node(target).attached) {
        throw std::runtime_error("event " + type + " on an element that is not in the page");
    }
    // The outcome is taken before settle, so it reflects the handlers' answer rather than anything
    // the re-render does.
    auto outcome = host_.deliver(DomEvent{target, type, std::move(detail)});
    settle();
    return outcome;
}

EventOutcome TestUi::click(const NodeView& node) {
    const Json mouse{{"button", 0},   {"buttons", 1},   {"client_x", 0}, {"client_y", 0},
                     {"ctrl", false}, {"shift", false}, {"alt", false},  {"meta", false}};
    fire(node.id(), "mousedown", mouse);
    // A handler may remove the node. The remaining events are then skipped and a default
    // EventOutcome is returned in place of the click's.
    if (!node.exists())
        return {};
    fire(node.id(), "mouseup", mouse);
    if (!node.exists())
        return {};
    return fire(node.id(), "click", mouse);
}

namespace {
bool is_text_field(const TestNode& n) {
    return n.tag == "input" || n.tag == "textarea";
}
}  // namespace

EventOutcome TestUi::press_key(const NodeView& node, const KeyPress& key) {
#ifdef __APPLE__
    const bool meta = key.meta || key.primary;
    const bool ctrl = key.ctrl;
#else
    const bool meta = key.meta;
    const bool ctrl = key.ctrl || key.primary;
#endif
    const Json detail{{"key", key.key},       {"code", key.code},     {"shift", key.shift},
                      {"ctrl", ctrl},         {"alt", key.alt},       {"meta", meta},
                      {"repeat", key.repeat}, {"is_composing", false}};
    auto outcome = fire(node.id(), "keydown", detail);
    // The keydown outcome is returned unchanged, and no text is edited, when a handler prevented
    // it, the node is gone, or the node is not an input or textarea.
    if (outcome.prevent_default || !node.exists() || !is_text_field(node.node()))
        return outcome;
    std::string value = node.value();
    // A key counts as one character when its first UTF-8 sequence spans the whole string. "a" and
    // the two-byte "é" qualify; "Enter" decodes a length of 1 out of 5 bytes and does not.
    const bool single_char =
        !key.key.empty() && decode_utf8_at(key.key, 0).length == key.key.size();
    // Enter in an input is not single_char, so it falls to the last branch and changes nothing.
    if (key.key == "Enter" && node.tag() == "textarea") {
        value += "\n";
    } else if (key.key == "Backspace") {
        // Drops the last character.
        if (!value.empty())
            value.resize(utf8_boundary_at_or_below(value, value.size() - 1));
    } else if (single_char && !ctrl && !meta) {
        value += key.key;
    } else {
        return outcome;
    }
    // The DOM value is written before input fires, so a handler sees the new text both on the node
    // and in the detail.
    dom().node(node.id()).value = value;
    fire(node.id(), "input", Json{{"value", value}});
    // The caller gets keydown's outcome, not that of the input event.
    return outcome;
}

void TestUi::type_text(const NodeView& node, const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        // A byte that starts no well-formed sequence is typed on its own.
        const auto len = std::max<size_t>(decode_utf8_at(text, i).length, 1);
        const auto ch = text.substr(i, len);
        // A newline becomes an Enter key, which press_key only inserts into a textarea. Other
        // characters are sent with an empty code.
        press_key(node, KeyPress{.key = ch == "\n" ? "Enter" : ch});
        i += len;
    }
}

EventOutcome TestUi::set_value(const NodeView& node, const std::string& value) {
    // No key events are fired, so a keydown handler that prevents typing cannot stop this write.
    dom().node(node.id()).value = value;
    return fire(node.id(), "input", Json{{"value", value}});
}

EventOutcome TestUi::set_checked(const NodeView& node, bool checked) {
    dom().node(node.id()).checked = checked;
    // The checked state is stored before change fires, mirroring set_value.
    return fire(node.id(), "change", Json{{"checked", checked}});
}

EventOutcome TestUi::dispatch(const NodeView& node, const std::string& type, Json detail) {
    return fire(node.id(), type, std::move(detail));
}

}  // namespace telmor::ui::testing
