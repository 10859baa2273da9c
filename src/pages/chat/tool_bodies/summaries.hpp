#pragma once

#include <string_view>

#include "base/json.hpp"
#include "pages/chat/tool_bodies/rich_tool_body.hpp"

// One summary per tool; `input` and `result` are the call's parsed texts (null when they did not
// parse). rich_tool_body picks the summary by the tool's short name.
namespace telmor::pages::tool_bodies {

RichToolBody search_summary(const Json& input, const Json& result);
RichToolBody edit_summary(const Json& input);
// The raw result text is needed too: a symbol read falls back to digging its content out of it.
RichToolBody read_summary(const Json& input, const Json& result, std::string_view raw_result);
RichToolBody write_summary(const Json& input);
RichToolBody list_summary(const Json& input);
RichToolBody action_summary(const Json& input, const Json& result);

}  // namespace telmor::pages::tool_bodies
