/*
 * Builds a session's workflow position from an API JSON object and formats its stage, phase and
 * step as a breadcrumb. from_api reads the fields only once "active" is the boolean true;
 * otherwise the default, inactive context is returned untouched.
 */
#include "chat/workflow_context.hpp"

#include "base/json_member.hpp"

namespace telmor::chat {
namespace {

// True only when the key exists and holds the boolean true; a string "true" or the number 1 counts
// as false.
bool flag_at(const Json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

WorkflowContext WorkflowContext::from_api(const Json& value) {
    WorkflowContext ctx;
    if (!value.is_object())
        return ctx;
    auto active = value.find("active");
    if (active == value.end() || !active->is_boolean() || !active->get<bool>())
        return ctx;

    ctx.active = true;
    ctx.problem_id = string_member(value, "problem_id");
    ctx.chain_type = string_member(value, "chain_type");
    // chain_name is the text after the last colon: "a:b:c" gives "c", "x:" gives "", and a type
    // with no colon is copied whole.
    if (ctx.chain_type) {
        auto colon = ctx.chain_type->rfind(':');
        ctx.chain_name =
            colon == std::string::npos ? *ctx.chain_type : ctx.chain_type->substr(colon + 1);
    }
    ctx.phase_name = string_member(value, "phase_name");
    ctx.step_name = string_member(value, "step_name");
    ctx.paused = flag_at(value, "paused");
    ctx.is_read_only = flag_at(value, "is_read_only");
    ctx.step_index = non_negative_integer_member(value, "step_index");
    ctx.total_steps = non_negative_integer_member(value, "total_steps");
    ctx.phase_remaining_secs = non_negative_integer_member(value, "phase_remaining_secs");
    ctx.chain_stage_name = string_member(value, "chain_stage_name");
    ctx.chain_current_stage = non_negative_integer_member(value, "chain_current_stage");
    ctx.chain_total_stages = non_negative_integer_member(value, "chain_total_stages");
    ctx.session_focus = string_member(value, "session_focus");
    return ctx;
}

std::string WorkflowContext::breadcrumb() const {
    std::string out;
    bool first = true;
    // Absent parts are skipped and the separator goes only between present ones: phase "Build" and
    // step "Test" give "Build › Test"; no parts give "".
    for (const auto* part : {&chain_stage_name, &phase_name, &step_name}) {
        if (!*part)
            continue;
        if (!first)
            out += " › ";
        out += **part;
        first = false;
    }
    return out;
}

}  // namespace telmor::chat
