#pragma once

#include <string>
#include <string_view>

namespace telmor::pages {

// The compact summary a tool card shows above or instead of a call's raw input and result.
struct RichToolBody {
    std::string html;          // inner HTML of the card's rich block; empty when the tool has none
    bool show_result = false;  // the card still shows the raw result
    bool show_input = false;   // the card still shows the raw input
    friend bool operator==(const RichToolBody&, const RichToolBody&) = default;
};

// Summaries for search, edit_file, read_file, write_file, list_directory and execute_action
// (chosen by the short form of `tool_name`); any other tool gets an empty body with both flags
// set. `input` and `result` are JSON texts, either may be empty or malformed. Every value taken
// from them is HTML-escaped: they come from the agent.
RichToolBody rich_tool_body(std::string_view tool_name, std::string_view input,
                            std::string_view result);

}  // namespace telmor::pages
