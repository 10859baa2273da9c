/*
 * Checks the JSON wire forms of mutation batches, host events, event outcomes and element calls.
 * Each mutation becomes a compact array: the opcode number, then the node id, then only the fields
 * that op uses. batch_to_json writes a batch as an array of these arrays, and batch_from_json must
 * rebuild each op exactly. Malformed batches and event targets that do not fit a 32-bit node id
 * raise std::invalid_argument.
 */
#include <gtest/gtest.h>
#include <string>

#include "ui/mutation_json.hpp"

namespace telmor::ui {
namespace {

// The fields an op leaves unused are zero or empty in each case, so the equality check on the
// decoded op also shows that decoding leaves those fields at zero or empty.
TEST(MutationWire, EveryOpRoundTripsInItsCompactForm) {
    struct Case {
        Mutation op;
        const char* wire;
    };
    // The two SetProperty rows show that the property value "true" travels as a JSON boolean and
    // decodes back to the string, while "typed" stays a string. InsertBefore is the only op here
    // that carries three numbers: parent, child and before.
    const Case cases[] = {
        {{OpCode::CreateElement, 1, 0, 0, "div", ""}, R"([0,1,"div"])"},
        {{OpCode::CreateText, 2, 0, 0, "", "hi"}, R"([1,2,"hi"])"},
        {{OpCode::SetAttribute, 1, 0, 0, "class", "a b"}, R"([2,1,"class","a b"])"},
        {{OpCode::RemoveAttribute, 1, 0, 0, "title", ""}, R"([3,1,"title"])"},
        {{OpCode::SetProperty, 3, 0, 0, "value", "typed"}, R"([4,3,"value","typed"])"},
        {{OpCode::SetProperty, 3, 0, 0, "checked", "true"}, R"([4,3,"checked",true])"},
        {{OpCode::SetText, 2, 0, 0, "", "there"}, R"([5,2,"there"])"},
        {{OpCode::SetInnerHtml, 1, 0, 0, "", "<b>x</b>"}, R"([6,1,"<b>x</b>"])"},
        {{OpCode::SetStyle, 1, 0, 0, "flex", "0 0 50%"}, R"([7,1,"flex","0 0 50%"])"},
        {{OpCode::RemoveStyle, 1, 0, 0, "flex", ""}, R"([8,1,"flex"])"},
        {{OpCode::InsertBefore, 0, 1, 4, "", ""}, R"([9,0,1,4])"},
        {{OpCode::Remove, 4, 0, 0, "", ""}, R"([10,4])"},
        {{OpCode::Listen, 1, 0, 0, "click", ""}, R"([11,1,"click"])"},
        {{OpCode::Unlisten, 1, 0, 0, "click", ""}, R"([12,1,"click"])"},
        {{OpCode::SetOwnHtml, 1, 0, 0, "", "<svg></svg>"}, R"([13,1,"<svg></svg>"])"},
    };
    for (const auto& c : cases) {
        MutationBatch batch;
        batch.ops.push_back(c.op);
        const auto json = batch_to_json(batch);
        // json[0] is the array for the batch's only op.
        EXPECT_EQ(to_compact(json[0]), c.wire);
        EXPECT_EQ(batch_from_json(json).ops.at(0), c.op) << c.wire;
    }
}

TEST(MutationWire, MalformedInputIsRejected) {
    // In order: an object instead of an array; opcodes 99 and 14, past SetOwnHtml's 13;
    // CreateElement without its tag; InsertBefore with a string child; a negative node id;
    // SetAttribute with a boolean, which the round trip allows only as a property value.
    const char* bad[] = {R"({})",
                         R"([[99,1]])",
                         R"([[14,1,"x"]])",
                         R"([[0,1]])",
                         R"([[9,0,"x",0]])",
                         R"([[2,-1,"a","b"]])",
                         R"([[2,1,"a",true]])"};
    for (const char* text : bad) {
        EXPECT_THROW(batch_from_json(Json::parse(text)), std::invalid_argument) << text;
    }
}

TEST(MutationWire, EventsAndOutcomes) {
    // detail stays a JSON object that can be indexed by key.
    auto e = event_from_json(Json::parse(R"({"target":7,"type":"keydown","detail":{"key":"d"}})"));
    EXPECT_EQ(e.target, 7u);
    EXPECT_EQ(e.type, "keydown");
    EXPECT_EQ(e.detail["key"], "d");
    EXPECT_THROW(event_from_json(Json::parse(R"({"type":"click"})")), std::invalid_argument);
    // 4294967295 is the largest unsigned 32-bit value, so it is the largest target accepted.
    EXPECT_EQ(event_from_json(Json::parse(R"({"target":4294967295,"type":"click"})")).target,
              4294967295u);
    // A target that is no 32-bit node id is refused, not wrapped onto another node.
    for (const char* target :
         {"4294967296", "4294967297", "18446744073709551615", "-1", "1.5", "\"7\"", "null"}) {
        // Each target is spliced in as raw JSON text, so "\"7\"" becomes a JSON string and "null"
        // a JSON null.
        const auto text = std::string(R"({"type":"click","target":)") + target + "}";
        EXPECT_THROW(event_from_json(Json::parse(text)), std::invalid_argument) << text;
    }
    // The two fields of the outcome map, in order, to prevent_default and stop_propagation.
    EXPECT_EQ(to_compact(outcome_to_json({true, false})),
              R"({"prevent_default":true,"stop_propagation":false})");
    // An element call has the same array shape as a mutation: op number, node, then an object of
    // arguments.
    EXPECT_EQ(to_compact(element_call_to_json(5, ElementOp::ScrollIntoView, {{"smooth", true}})),
              R"([0,5,{"smooth":true}])");
}

}  // namespace
}  // namespace telmor::ui
