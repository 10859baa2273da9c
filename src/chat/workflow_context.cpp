#include "chat/workflow_context.hpp"

namespace telmor::chat {
namespace {

std::optional<std::string> text_at(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// Only non-negative integers count; negative numbers and fractions read as absent.
std::optional<std::uint64_t> count_at(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(it->get<std::int64_t>());
    }
    return std::nullopt;
}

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
    ctx.problem_id = text_at(value, "problem_id");
    ctx.chain_type = text_at(value, "chain_type");
    if (ctx.chain_type) {
        auto colon = ctx.chain_type->rfind(':');
        ctx.chain_name =
            colon == std::string::npos ? *ctx.chain_type : ctx.chain_type->substr(colon + 1);
    }
    ctx.phase_name = text_at(value, "phase_name");
    ctx.step_name = text_at(value, "step_name");
    ctx.paused = flag_at(value, "paused");
    ctx.is_read_only = flag_at(value, "is_read_only");
    ctx.step_index = count_at(value, "step_index");
    ctx.total_steps = count_at(value, "total_steps");
    ctx.phase_remaining_secs = count_at(value, "phase_remaining_secs");
    ctx.chain_stage_name = text_at(value, "chain_stage_name");
    ctx.chain_current_stage = count_at(value, "chain_current_stage");
    ctx.chain_total_stages = count_at(value, "chain_total_stages");
    ctx.session_focus = text_at(value, "session_focus");
    return ctx;
}

std::string WorkflowContext::breadcrumb() const {
    std::string out;
    bool first = true;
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
