#include "pages/chat/tool_bodies/rich_tool_body.hpp"

namespace telmor::pages {

// UNFINISHED: placeholder so that callers can build; every tool gets the "no summary" answer.
RichToolBody rich_tool_body(std::string_view /*tool_name*/, std::string_view /*input*/,
                            std::string_view /*result*/) {
    return RichToolBody{.html = {}, .show_result = true, .show_input = true};
}

}  // namespace telmor::pages
