#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "chat/state/session_state.hpp"
#include "chat/tools/presentation.hpp"
#include "pages/chat/timeline/rendered_segment.hpp"

namespace telmor::pages {

// "999ms" below a second, else seconds with one decimal ("1.2s" for 1234).
std::string duration_text(std::uint64_t ms);

// The call's input as shown in the card: indented JSON when it parses, else the raw text.
std::string indented_input(std::string_view input);

// "Read src/main.cpp", or with an intent note "Checking the entry point — src/main.cpp".
std::string tool_description(std::string_view display_name, std::string_view detail,
                             std::string_view note);

// The card of one shown (or secondary) tool call.
ToolCardItem build_tool_card(const chat::ToolCallSegment& call, std::string_view short_name,
                             chat::ToolVisibility visibility);

}  // namespace telmor::pages
