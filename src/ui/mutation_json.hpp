#pragma once

#include <string>

#include "base/json.hpp"
#include "ui/host.hpp"

// The wire format between the renderer and the page script that applies batches. Arrays keep
// it compact and fast to walk; the first element of every op is its OpCode number.
//
// Batch: an array of ops, applied in order.
//   [0, id, tag]                 create element
//   [1, id, text]                create text node
//   [2, id, name, value]         set attribute
//   [3, id, name]                remove attribute
//   [4, id, name, value]         set property "value" (text) or "checked" (JSON bool)
//   [5, id, text]                set text of a text node
//   [6, id, html]                set inner HTML
//   [7, id, property, value]     set inline style property
//   [8, id, property]            remove inline style property
//   [9, parent, child, before]   insert (or move) child before `before`; before 0 = append
//   [10, id]                     remove; forget the id and every id below it
//   [11, id, type]               listen to an event type on the node
//   [12, id, type]               stop listening
//
// Event, page to program: {"target": id, "type": text, "detail": {...}} with the detail keys
// of DomEvent. Answer: {"prevent_default": bool, "stop_propagation": bool}.
//
// Element call, program to page: [op, id, args] with the ElementOp number and its arguments.
namespace telmor::ui {

Json batch_to_json(const MutationBatch& batch);
// Throws std::invalid_argument on a malformed op.
MutationBatch batch_from_json(const Json& json);

// Throws std::invalid_argument when target or type is missing.
DomEvent event_from_json(const Json& json);
Json outcome_to_json(const EventOutcome& outcome);

Json element_call_to_json(NodeId node, ElementOp op, const Json& args);

}  // namespace telmor::ui
