#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telmor::app {

// The families the page's font stacks name that are not generic: those to look for on the machine.
std::vector<std::string> named_page_font_families();

// A style sheet that sets the page's font stacks to the families the machine has (`installed`
// says which), each ending in its generic family. Every family the page names but the machine
// lacks would be looked for again by the web process for each size and weight the page uses.
// `desktop_family`, the installed family the desktop's interface font resolves to, stands in
// for system-ui: the web process resolves system-ui anew for every size and weight, which made
// up half the time of laying out the first screen.
std::string page_font_css(const std::function<bool(std::string_view)>& installed,
                          const std::optional<std::string>& desktop_family = std::nullopt);

}  // namespace telmor::app
