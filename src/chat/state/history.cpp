/*
 * Rebuilds a stored assistant answer as timeline segments. segments_from_history walks the
 * metadata's tool_events in stored order and cuts the content into text runs at each event's
 * text_offset, with the tool-call segment built by tool_call_from_event placed after each run.
 * Offsets are moved back to a character start and capped at the content's length, so odd metadata
 * still yields segments and never an error.
 */
#include "chat/state/history.hpp"

#include "base/json_member.hpp"
#include "base/utf8.hpp"

#include <cstdint>

namespace telmor::chat {
namespace {

// A call read from history is finished: it is Done unless its status is exactly "failed". A
// non-object event still yields a Done call with an empty name, so each event adds exactly one
// segment.
ToolCallSegment tool_call_from_event(const Json& event) {
    ToolCallSegment call;
    call.status = ToolCallStatus::Done;
    if (!event.is_object())
        return call;
    if (auto it = event.find("status"); it != event.end() && it->is_string() && *it == "failed") {
        call.status = ToolCallStatus::Failed;
    }
    if (auto it = event.find("tool_name"); it != event.end() && it->is_string()) {
        call.tool_name = it->get<std::string>();
    }
    // The input is kept as compact JSON text whatever its kind, while a result that is not a
    // string is left out.
    if (auto it = event.find("input"); it != event.end())
        call.input = to_compact(*it);
    call.duration_ms = non_negative_integer_member(event, "duration_ms");
    if (auto it = event.find("result"); it != event.end() && it->is_string()) {
        call.result = it->get<std::string>();
    }
    return call;
}

}  // namespace

std::vector<MessageSegment> segments_from_history(std::string_view content,
                                                  const std::optional<Json>& metadata) {
    const Json* events = nullptr;
    // Splitting happens only with a non-empty tool_events array; any other metadata leaves the
    // content as one text segment.
    if (metadata && metadata->is_object()) {
        auto it = metadata->find("tool_events");
        if (it != metadata->end() && it->is_array() && !it->empty())
            events = &*it;
    }
    std::vector<MessageSegment> segments;
    if (!events) {
        segments.emplace_back(TextSegment{std::string(content)});
        return segments;
    }

    std::size_t cursor = 0;
    for (const Json& event : *events) {
        // A missing or invalid offset counts as 0, which puts the call before all text. Example:
        // in "héllo" (6 bytes), offset 2 falls inside "é" and moves back to 1, giving text "h" and
        // then the call.
        std::uint64_t offset = non_negative_integer_member(event, "text_offset").value_or(0);
        if (offset <= content.size())
            offset = utf8_boundary_at_or_below(content, offset);
        // No text is added when the offset is past the end or not beyond the cursor, so two calls
        // at the same offset sit side by side.
        if (cursor < offset && offset <= content.size()) {
            segments.emplace_back(
                TextSegment{std::string(content.substr(cursor, offset - cursor))});
        }
        segments.emplace_back(tool_call_from_event(event));
        // The cursor follows the offset, backwards too; one beyond the end leaves no tail.
        cursor = offset > content.size() ? content.size() : static_cast<std::size_t>(offset);
    }
    // Whatever follows the last call's offset becomes the closing text segment.
    if (cursor < content.size())
        segments.emplace_back(TextSegment{std::string(content.substr(cursor))});
    if (segments.empty())
        segments.emplace_back(TextSegment{std::string(content)});
    return segments;
}

}  // namespace telmor::chat
