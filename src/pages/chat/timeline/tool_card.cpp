/*
 * Turns one chat tool call into the ToolCardItem the timeline renders: a description line, status
 * class and icon, formatted duration, indented input, raw result and an optional rich HTML block.
 * build_tool_card uses the helpers above it and passes the indented input and raw result to
 * rich_tool_body, whose flags decide which raw parts stay visible. Whether the card starts
 * expanded depends on the rich block being non-empty, so that body must be built before
 * open_by_default is set.
 */
#include "pages/chat/timeline/tool_card.hpp"

#include <array>

#include "base/json.hpp"
#include "pages/chat/tool_bodies/rich_tool_body.hpp"

namespace telmor::pages {

std::string duration_text(std::uint64_t ms) {
    if (ms < 1000)
        return std::to_string(ms) + "ms";
    // Tenths rounded half up, in integers: a double would print 1.25 s as "1.2" or "1.3"
    // depending on its binary value.
    const std::uint64_t tenths = (ms + 50) / 100;
    // Example: 1250 ms gives (1250 + 50) / 100 = 13 tenths, printed "1.3s"; 999 ms stays "999ms"
    // and 1000 ms becomes "1.0s".
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "s";
}

std::string indented_input(std::string_view input) {
    // Parsing does not throw here; malformed text yields a discarded value, and the raw input is
    // then shown unchanged.
    Json parsed = Json::parse(input, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
        return std::string(input);
    // Two-space indent, non-ASCII text kept as is, and invalid UTF-8 replaced instead of throwing
    // during the dump.
    return parsed.dump(2, ' ', false, Json::error_handler_t::replace);
}

std::string tool_description(std::string_view display_name, std::string_view detail,
                             std::string_view note) {
    std::string out;
    if (note.empty()) {
        out = display_name;
        if (!detail.empty()) {
            out += ' ';
            out += detail;
        }
        return out;
    }
    // With a note the display name is dropped: note "Checking" and detail "a.cpp" give "Checking —
    // a.cpp".
    out = note;
    if (!detail.empty()) {
        out += " — ";
        out += detail;
    }
    return out;
}

namespace {

std::string detail_of(const chat::ToolCallSegment& call) {
    std::string detail = chat::tool_call_detail(call.input);
    if (!detail.empty())
        return detail;
    std::string_view name = call.tool_name;
    // The spaced prefix is tried first so that "shell: ls" also loses its space; "shell:ls"
    // matches the second one, and both give "ls".
    for (std::string_view prefix : {std::string_view("shell: "), std::string_view("shell:")}) {
        if (name.starts_with(prefix))
            return std::string(name.substr(prefix.size()));
    }
    return {};
}

bool opens_by_default(std::string_view short_name) {
    static constexpr std::array<std::string_view, 4> kOpen = {"search", "read_file", "edit_file",
                                                              "write_file"};
    for (auto name : kOpen) {
        if (name == short_name)
            return true;
    }
    return false;
}

}  // namespace

ToolCardItem build_tool_card(const chat::ToolCallSegment& call, std::string_view short_name,
                             chat::ToolVisibility visibility) {
    ToolCardItem card;
    const auto intent = chat::extract_intent(call.input);
    card.intent_icon = chat::intent_icon(intent.intent);
    card.description =
        tool_description(chat::human_tool_name(short_name), detail_of(call), intent.note);
    switch (call.status) {
        case chat::ToolCallStatus::Running:
            card.status_class = "tool-call running";
            break;
        case chat::ToolCallStatus::Done:
            card.status_class = "tool-call success";
            card.status_icon = "✓";
            break;
        case chat::ToolCallStatus::Failed:
            card.status_class = "tool-call failed";
            card.status_icon = "✗";
            break;
    }
    if (call.duration_ms)
        card.duration = duration_text(*call.duration_ms);
    if (call.input)
        card.input = indented_input(*call.input);
    if (call.result)
        card.result = *call.result;
    // The rich body is built only when there is input or result text; otherwise rich_html stays
    // empty and the card cannot open by default.
    if (!card.result.empty() || !card.input.empty()) {
        auto rich = rich_tool_body(call.tool_name, card.input, card.result);
        card.rich_html = std::move(rich.html);
        card.show_result = rich.show_result;
        card.show_input = rich.show_input;
    }
    card.open_by_default = visibility != chat::ToolVisibility::Secondary &&
                           !card.rich_html.empty() && opens_by_default(short_name);
    return card;
}

}  // namespace telmor::pages
