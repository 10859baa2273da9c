#pragma once

#include <string>
#include <string_view>

#include "components/sidebar/agent_request.hpp"

// The session menu's requests and the page scripts that write the clipboard.
namespace telmor::components {

AgentRequest context_request(std::string_view session_id);
AgentRequest export_request(std::string_view session_id);
AgentRequest delete_session_request(std::string_view session_id);

// The script that puts `text` into the clipboard. The text travels as a JSON string literal,
// which is a valid script string for any text: nothing in it is read as script or template.
std::string clipboard_script(std::string_view text);

// A page coordinate as CSS writes it: 100 for 100.0, 87.5 for 87.5.
std::string css_number(double value);
std::string menu_style(double x, double y);

}  // namespace telmor::components
