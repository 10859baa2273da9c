#include "platform/page_head.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace telmor::platform {
namespace {

using ui::HeadElement;
using ui::HeadKind;

TEST(PageHead, TheServedPageCarriesTheDeclaredStylesheetsInItsHead) {
    struct Case {
        const char* what;
        std::vector<HeadElement> heads;
        std::string page;
        std::string served;
    };
    const std::string page = "<html><head><title>t</title></head><body></body></html>";
    const Case cases[] = {
        {"none declared", {}, page, page},
        {"stylesheets in order, scripts left out",
         {{HeadKind::Stylesheet, "main.css"},
          {HeadKind::Script, "viz.js"},
          {HeadKind::Stylesheet, "chat.css"}},
         page,
         "<html><head><title>t</title>"
         "<link rel=\"stylesheet\" data-telmor-head=\"loading\" href=\"main.css\">\n"
         "<link rel=\"stylesheet\" data-telmor-head=\"loading\" href=\"chat.css\">\n"
         "</head><body></body></html>"},
        {"an address cannot leave its attribute",
         {{HeadKind::Stylesheet, "a.css\"><script src=x.js></script>"}},
         page,
         "<html><head><title>t</title>"
         "<link rel=\"stylesheet\" data-telmor-head=\"loading\" "
         "href=\"a.css&quot;&gt;&lt;script src=x.js&gt;&lt;/script&gt;\">\n"
         "</head><body></body></html>"},
        {"a page without a head stays as it is",
         {{HeadKind::Stylesheet, "main.css"}},
         "<p>bare</p>",
         "<p>bare</p>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_head(c.page, stylesheet_links(c.heads)), c.served) << c.what;
}

}  // namespace
}  // namespace telmor::platform
