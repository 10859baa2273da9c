/*
 * Builds the session menu's agent requests, the clipboard script and the CSS that places the menu
 * at the pointer.
 */
#include "components/sidebar/session_menu.hpp"

#include <array>
#include <charconv>
#include <cmath>

namespace telmor::components {

namespace {
AgentRequest for_session(const char* action, std::string_view session_id) {
    return {action, Json{{"session_id", std::string(session_id)}}};
}
}  // namespace

AgentRequest context_request(std::string_view session_id) {
    return for_session("chat.context", session_id);
}

AgentRequest export_request(std::string_view session_id) {
    return for_session("chat.export", session_id);
}

AgentRequest delete_session_request(std::string_view session_id) {
    return for_session("chat.sessions.delete", session_id);
}

std::string clipboard_script(std::string_view text) {
    // ASCII-only output: U+2028 and U+2029 are escaped too; ill-formed bytes become U+FFFD.
    auto literal = Json(std::string(text)).dump(-1, ' ', true, Json::error_handler_t::replace);
    // Both promise outcomes are ignored, so a refused clipboard write raises nothing on the page.
    return "navigator.clipboard.writeText(" + literal + ").then(()=>{},()=>{})";
}

std::string css_number(double value) {
    // NaN and infinities become 0, as does any value that fixed notation cannot fit in 64
    // characters.
    if (!std::isfinite(value))
        return "0";
    std::array<char, 64> buffer{};
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed);
    if (error != std::errc{})
        return "0";
    return std::string(buffer.data(), end);
}

std::string menu_style(double x, double y) {
    // Example: (12, 40.5) gives left:12px;top:40.5px;
    return "left:" + css_number(x) + "px;top:" + css_number(y) + "px;";
}

}  // namespace telmor::components
