/*
 * Builds a page by queuing ops in one pending batch, handing out node ids that count up from 1. It
 * records each node's parent and each handler under its node and event type. Events from the host
 * come through the sink installed at construction: they are dispatched from the target up through
 * the recorded parents, and any ops the handlers queued are flushed right after.
 */
#include "demo_dom.hpp"

#include "mutations.hpp"

namespace telmor::demo {

using ui::OpCode;

DemoDom::DemoDom(ui::Host& host) : host_(host) {
    // Whatever the handlers queued is sent as soon as dispatch returns, so event handlers do not
    // need to flush themselves.
    host_.set_event_sink([this](const ui::DomEvent& event) {
        auto outcome = dispatch(event);
        flush();
        return outcome;
    });
}

ui::NodeId DemoDom::element(const std::string& tag, ui::NodeId parent,
                            const Attributes& attributes) {
    // Each call creates the element, sets its attributes and inserts it under the parent, three
    // ops when there is one attribute.
    const auto id = next_id_++;
    batch_.ops.push_back(op(OpCode::CreateElement, id, tag));
    for (const auto& [name, value] : attributes) {
        batch_.ops.push_back(op(OpCode::SetAttribute, id, name, value));
    }
    batch_.ops.push_back(insert(parent, id));
    // Parents are recorded only for dispatch to climb; nodes made by set_inner_html are never
    // recorded.
    parents_[id] = parent;
    return id;
}

ui::NodeId DemoDom::text(ui::NodeId parent, const std::string& value) {
    const auto id = next_id_++;
    batch_.ops.push_back(text_op(OpCode::CreateText, id, value));
    batch_.ops.push_back(insert(parent, id));
    parents_[id] = parent;
    return id;
}

void DemoDom::set_text(ui::NodeId text_node, const std::string& value) {
    batch_.ops.push_back(text_op(OpCode::SetText, text_node, value));
}

void DemoDom::set_property(ui::NodeId node, const std::string& name, const std::string& value) {
    batch_.ops.push_back(op(OpCode::SetProperty, node, name, value));
}

void DemoDom::set_inner_html(ui::NodeId node, const std::string& html) {
    batch_.ops.push_back(text_op(OpCode::SetInnerHtml, node, html));
}

void DemoDom::move_to_end(ui::NodeId parent, ui::NodeId child) {
    // Re-inserting an existing child under its parent moves it to the end without creating it
    // again.
    batch_.ops.push_back(insert(parent, child));
}

void DemoDom::on(ui::NodeId node, const std::string& type, Handler handler) {
    // A second handler for the same node and type replaces the first, but a further Listen op is
    // still queued.
    handlers_[{node, type}] = std::move(handler);
    batch_.ops.push_back(op(OpCode::Listen, node, type));
}

void DemoDom::flush() {
    // An empty batch is not sent.
    if (!batch_.empty())
        host_.apply(take_batch());
}

ui::EventOutcome DemoDom::dispatch(const ui::DomEvent& event) {
    ui::EventOutcome outcome;
    for (auto node = event.target;;) {
        if (auto it = handlers_.find({node, event.type}); it != handlers_.end()) {
            const auto result = it->second(event);
            // prevent_default stays set once any handler on the path asks for it.
            outcome.prevent_default = outcome.prevent_default || result.prevent_default;
            // A stop ends the walk at once: on the demo's "stops" button the outer div's handler
            // never runs.
            if (result.stop_propagation) {
                outcome.stop_propagation = true;
                break;
            }
        }
        const auto parent = parents_.find(node);
        // The walk ends at the root node or at a node with no recorded parent, such as a target
        // DemoDom did not create.
        if (node == ui::kRootNode || parent == parents_.end())
            break;
        node = parent->second;
    }
    return outcome;
}

}  // namespace telmor::demo
