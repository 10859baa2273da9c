/*
 * Builds ui::Mutation values from a few arguments so tests can write batches inline; text_op
 * leaves the name empty, and insert adds child and before to an InsertBefore op on the parent.
 */
#pragma once

#include <string>

#include "ui/host.hpp"

// Short spellings of mutations for hand-built batches.
namespace telmor::demo {

inline ui::Mutation op(ui::OpCode code, ui::NodeId node, std::string name = {},
                       std::string value = {}) {
    ui::Mutation m;
    m.op = code;
    m.node = node;
    m.name = std::move(name);
    m.value = std::move(value);
    return m;
}

inline ui::Mutation text_op(ui::OpCode code, ui::NodeId node, std::string value) {
    return op(code, node, {}, std::move(value));
}

inline ui::Mutation insert(ui::NodeId parent, ui::NodeId child, ui::NodeId before = 0) {
    ui::Mutation m = op(ui::OpCode::InsertBefore, parent);
    m.child = child;
    // Without a sibling argument, before stays 0.
    m.before = before;
    return m;
}

}  // namespace telmor::demo
