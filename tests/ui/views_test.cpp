/*
 * Checks that loading_view and error_view each put their message in a div of their own class as
 * escaped text. A message containing markup and an ampersand therefore appears literally and is
 * never parsed as HTML.
 */
#include "ui/views/status.hpp"

#include <gtest/gtest.h>

#include "ui/testing/test_ui.hpp"

namespace telmor::ui {
namespace {

TEST(Views, MessageIsShownAsTextInItsClass) {
    struct Case {
        Element (*view)(std::string);
        const char* html;
    };
    const Case cases[] = {
        {loading_view,
         R"(<div class="text-centered-muted">&lt;b&gt;Loading &amp; more&lt;/b&gt;</div>)"},
        {error_view, R"(<div class="error-banner">&lt;b&gt;Loading &amp; more&lt;/b&gt;</div>)"},
    };
    for (const auto& c : cases) {
        testing::TestUi page;
        // The same message goes to both views, so only the class differs between the two expected
        // strings.
        page.mount(c.view("<b>Loading & more</b>"));
        EXPECT_EQ(page.html(), c.html);
    }
}

}  // namespace
}  // namespace telmor::ui
