#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ui/host.hpp"

namespace telmor::platform {

// The stylesheets among `heads` as link elements of the served page: loaded by the page's parser
// before its scripts run, they hold its first frame back until they apply, where a sheet added
// from script later lets an unstyled frame through. Scripts are left to the bridge (they load
// after the first frame).
std::string stylesheet_links(const std::vector<ui::HeadElement>& heads);

// `page` with `head` inserted at the end of its head element; unchanged when it has none.
std::string with_head(std::string page, std::string_view head);

}  // namespace telmor::platform
