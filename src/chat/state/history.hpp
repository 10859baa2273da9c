#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "base/json.hpp"
#include "chat/state/session_state.hpp"

namespace telmor::chat {

// Splits a stored answer into text and tool-call segments at the byte offsets of the
// "tool_events" of its metadata. Never fails; without tool events the whole content is one
// text segment. An offset inside a multi-byte character is moved back to that character's start.
std::vector<MessageSegment> segments_from_history(std::string_view content,
                                                  const std::optional<Json>& metadata);

}  // namespace telmor::chat
