/*
 * Keeps, per field node, the number of the latest input event and the input number that each value
 * write answers. number() then appends that number to value writes in outgoing JSON, so calls go
 * event_seen, values_set, then number; clear() forgets both maps.
 */
#include "platform/input_order.hpp"

namespace telmor::platform {
namespace {

bool sets_value(const ui::Mutation& m) {
    return m.op == ui::OpCode::SetProperty && m.name == "value";
}

}  // namespace

void InputOrder::event_seen(const ui::DomEvent& event) {
    if (event.type != "input")
        return;
    const auto number = event.detail.find("input_seq");
    // An input without an unsigned input_seq leaves the field's last number as it was.
    if (number != event.detail.end() && number->is_number_unsigned())
        seen_[event.target] = number->get<std::uint64_t>();
}

void InputOrder::values_set(const ui::MutationBatch& batch) {
    // No field was typed in: every value the program sets stands.
    if (seen_.empty())
        return;
    for (const auto& m : batch.ops) {
        if (!sets_value(m))
            continue;
        const auto seen = seen_.find(m.node);
        if (seen != seen_.end())
            answered_[m.node] = seen->second;
    }
}

void InputOrder::number(Json& ops) const {
    if (answered_.empty())
        return;
    const auto set_property = static_cast<int>(ui::OpCode::SetProperty);
    for (auto& op : ops) {
        // [code, node, name, value]
        if (op.size() != 4 || op[0] != set_property || op[2] != "value")
            continue;
        const auto answered = answered_.find(op[1].get<ui::NodeId>());
        if (answered != answered_.end())
            op.push_back(answered->second);
    }
}

void InputOrder::clear() {
    seen_.clear();
    answered_.clear();
}

}  // namespace telmor::platform
