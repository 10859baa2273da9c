#include "platform/page_head.hpp"

#include "base/html.hpp"

namespace telmor::platform {

std::string stylesheet_links(const std::vector<ui::HeadElement>& heads) {
    std::string links;
    for (const auto& head : heads) {
        if (head.kind != ui::HeadKind::Stylesheet)
            continue;
        links += R"(<link rel="stylesheet" data-telmor-head="loading" href=")";
        html_escape_into(head.href, links);
        links += "\">\n";
    }
    return links;
}

std::string with_head(std::string page, std::string_view head) {
    const auto end = page.find("</head>");
    if (end != std::string::npos && !head.empty())
        page.insert(end, head);
    return page;
}

}  // namespace telmor::platform
