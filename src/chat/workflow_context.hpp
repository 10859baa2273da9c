#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json.hpp"

namespace telmor::chat {

// The agent's workflow position for one session, as the workflow bar shows it. The default
// value is the inactive context, also used for sessions that have none stored.
struct WorkflowContext {
    bool active = false;
    std::optional<std::string> problem_id;
    std::optional<std::string> chain_type;
    std::optional<std::string> chain_name;
    std::optional<std::string> phase_name;
    std::optional<std::string> step_name;
    bool paused = false;
    bool is_read_only = false;
    std::optional<std::uint64_t> step_index;
    std::optional<std::uint64_t> total_steps;
    std::optional<std::uint64_t> phase_remaining_secs;
    std::optional<std::string> chain_stage_name;
    std::optional<std::uint64_t> chain_current_stage;
    std::optional<std::uint64_t> chain_total_stages;
    std::optional<std::string> session_focus;

    // Never fails: anything but an object whose "active" is true gives the inactive context.
    static WorkflowContext from_api(const Json& value);
    // Stage, phase and step that are present, joined with " › ".
    std::string breadcrumb() const;

    friend bool operator==(const WorkflowContext&, const WorkflowContext&) = default;
};

}  // namespace telmor::chat
