/*
 * Dispatches a tool call to the summary for its short name and parses the JSON texts only as far
 * as that summary needs. Unknown tools get an empty body with both raw parts shown.
 */
#include "pages/chat/tool_bodies/rich_tool_body.hpp"

#include "chat/tools/presentation.hpp"
#include "pages/chat/tool_bodies/call_values.hpp"
#include "pages/chat/tool_bodies/summaries.hpp"

namespace telmor::pages {

RichToolBody rich_tool_body(std::string_view tool_name, std::string_view input,
                            std::string_view result) {
    using namespace tool_bodies;
    const std::string_view tool = chat::short_tool_name(tool_name);
    const bool known = tool == "search" || tool == "edit_file" || tool == "read_file" ||
                       tool == "write_file" || tool == "list_directory" || tool == "execute_action";
    if (!known) {
        return RichToolBody{.html = {}, .show_result = true, .show_input = true};
    }
    // Input is parsed for every known tool. The edit, write and list summaries never look at the
    // result, so it is parsed only once those branches are past.
    const Json input_value = parse_call_json(input);
    if (tool == "edit_file") {
        return edit_summary(input_value);
    }
    if (tool == "write_file") {
        return write_summary(input_value);
    }
    if (tool == "list_directory") {
        return list_summary(input_value);
    }
    const Json result_value = parse_call_json(result);
    if (tool == "search") {
        return search_summary(input_value, result_value);
    }
    if (tool == "read_file") {
        return read_summary(input_value, result_value, result);
    }
    return action_summary(input_value, result_value);
}

}  // namespace telmor::pages
