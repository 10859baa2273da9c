/*
 * Converts mutation batches, events, outcomes and element calls between in-memory structs and
 * compact JSON. layout_of says which fields follow the code and node id for each OpCode, and both
 * op_to_json and op_from_json switch on it, so the two directions stay in step. Decoding checks
 * each field's type and id range and throws std::invalid_argument at the first bad op, so a bad
 * batch yields no partial result.
 */
#include "ui/mutation_json.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>

namespace telmor::ui {

namespace {

// What follows the code and the node id on the wire; one table for both directions.
enum class Layout : std::uint8_t { Bare, Name, Value, NameValue, Insert };

Layout layout_of(OpCode op) {
    switch (op) {
        case OpCode::CreateElement:
        case OpCode::RemoveAttribute:
        case OpCode::RemoveStyle:
        case OpCode::Listen:
        case OpCode::Unlisten:
            return Layout::Name;
        case OpCode::CreateText:
        case OpCode::SetText:
        case OpCode::SetInnerHtml:
        case OpCode::SetOwnHtml:
            return Layout::Value;
        case OpCode::SetAttribute:
        case OpCode::SetStyle:
        case OpCode::SetProperty:
            return Layout::NameValue;
        case OpCode::InsertBefore:
            return Layout::Insert;
        case OpCode::Remove:
            return Layout::Bare;
    }
    // Reached only when op holds a value outside the listed enumerators.
    throw std::invalid_argument("unknown mutation op");
}

// A "checked" property travels as a JSON bool.
bool boolean_value(const Mutation& m) {
    return m.op == OpCode::SetProperty && m.name == "checked";
}

Json op_to_json(const Mutation& m) {
    const auto code = static_cast<int>(m.op);
    switch (layout_of(m.op)) {
        case Layout::Name:
            return Json::array({code, m.node, m.name});
        case Layout::Value:
            return Json::array({code, m.node, m.value});
        case Layout::NameValue:
            // A "checked" value of "true" becomes JSON true; any other text, "TRUE" included,
            // becomes false.
            if (boolean_value(m))
                return Json::array({code, m.node, m.name, m.value == "true"});
            return Json::array({code, m.node, m.name, m.value});
        case Layout::Insert:
            return Json::array({code, m.node, m.child, m.before});
        case Layout::Bare:
            return Json::array({code, m.node});
    }
    throw std::invalid_argument("unknown mutation op");
}

const Json& at(const Json& op, size_t index) {
    // This throws for an op that is not an array, as well as for one that has too few elements.
    if (!op.is_array() || op.size() <= index)
        throw std::invalid_argument("mutation op too short");
    return op[index];
}

std::string text_at(const Json& op, size_t index) {
    const auto& v = at(op, index);
    if (!v.is_string())
        throw std::invalid_argument("mutation op expects a text");
    return v.get<std::string>();
}

// A node id is a whole number that fits 32 bits; anything else (negative, larger, a fraction)
// is refused rather than wrapped onto another node.
std::optional<NodeId> node_id_of(const Json& v) {
    // Unsigned and signed JSON integers are checked separately, and a fraction matches neither
    // branch. For example, -1 and 4294967296 both give nullopt.
    if (v.is_number_unsigned()) {
        const auto n = v.get<std::uint64_t>();
        if (n <= std::numeric_limits<NodeId>::max())
            return static_cast<NodeId>(n);
    } else if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        if (n >= 0 && n <= std::numeric_limits<NodeId>::max())
            return static_cast<NodeId>(n);
    }
    return std::nullopt;
}

NodeId id_at(const Json& op, size_t index) {
    auto id = node_id_of(at(op, index));
    if (!id)
        throw std::invalid_argument("mutation op expects a node id");
    return *id;
}

Mutation op_from_json(const Json& op) {
    Mutation m;
    const auto code = id_at(op, 0);
    // The code is read like a node id, so negatives and fractions are refused. The range check
    // comes before the cast so that layout_of only sees listed values.
    if (code > static_cast<NodeId>(OpCode::SetOwnHtml)) {
        throw std::invalid_argument("unknown mutation op");
    }
    m.op = static_cast<OpCode>(code);
    m.node = id_at(op, 1);
    switch (layout_of(m.op)) {
        case Layout::Name:
            m.name = text_at(op, 2);
            break;
        case Layout::Value:
            m.value = text_at(op, 2);
            break;
        case Layout::NameValue:
            m.name = text_at(op, 2);
            // Any SetProperty may carry a JSON bool, not only "checked". For example, [4, 7,
            // "checked", true] decodes to value "true", which is the form op_to_json writes.
            if (m.op == OpCode::SetProperty && at(op, 3).is_boolean()) {
                m.value = at(op, 3).get<bool>() ? "true" : "false";
            } else {
                m.value = text_at(op, 3);
            }
            break;
        case Layout::Insert:
            m.child = id_at(op, 2);
            m.before = id_at(op, 3);
            break;
        case Layout::Bare:
            break;
    }
    return m;
}

}  // namespace

Json batch_to_json(const MutationBatch& batch) {
    Json out = Json::array();
    // Reserving the underlying array avoids regrowth while pushing one entry per op.
    out.get_ref<Json::array_t&>().reserve(batch.ops.size());
    for (const auto& m : batch.ops)
        out.push_back(op_to_json(m));
    return out;
}

MutationBatch batch_from_json(const Json& json) {
    if (!json.is_array())
        throw std::invalid_argument("a mutation batch is an array");
    MutationBatch batch;
    batch.ops.reserve(json.size());
    for (const auto& op : json)
        batch.ops.push_back(op_from_json(op));
    return batch;
}

DomEvent event_from_json(const Json& json) {
    std::optional<NodeId> target;
    if (json.is_object()) {
        if (auto it = json.find("target"); it != json.end())
            target = node_id_of(*it);
    }
    // If the input is not an object, target stays empty, so it ends in the same exception as a
    // missing target.
    auto type = json.is_object() ? json.find("type") : json.end();
    if (!target || type == json.end() || !type->is_string())
        throw std::invalid_argument("an event needs a node id as target and a type");
    DomEvent event;
    event.target = *target;
    event.type = type->get<std::string>();
    // A detail that is missing or not an object keeps the default empty object, so the accessors
    // return their neutral values.
    if (auto it = json.find("detail"); it != json.end() && it->is_object())
        event.detail = *it;
    return event;
}

Json outcome_to_json(const EventOutcome& outcome) {
    // Both keys are always written, including when they are false.
    return Json{{"prevent_default", outcome.prevent_default},
                {"stop_propagation", outcome.stop_propagation}};
}

Json element_call_to_json(NodeId node, ElementOp op, const Json& args) {
    // The args pass through unchanged as the third element, after the ElementOp number and the
    // node id.
    return Json::array({static_cast<int>(op), node, args});
}

}  // namespace telmor::ui
