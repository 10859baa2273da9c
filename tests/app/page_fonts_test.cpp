#include "app/page_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace telmor::app {
namespace {

TEST(PageFontCss, NamesOnlyTheInstalledFamiliesBeforeEachGenericOne) {
    struct Case {
        std::vector<std::string> installed;
        std::string css;
    };
    const Case cases[] = {
        {{},
         ":root { --font-ui: system-ui, sans-serif !important;"
         " --font-mono: monospace !important; }"},
        {{"DejaVu Sans Mono"},
         ":root { --font-ui: system-ui, sans-serif !important;"
         " --font-mono: \"DejaVu Sans Mono\", monospace !important; }"},
        {{"Cantarell", "Inter", "SF Mono", "JetBrains Mono", "Noto Sans"},
         ":root { --font-ui: system-ui, \"Inter\", \"Cantarell\", sans-serif !important;"
         " --font-mono: \"JetBrains Mono\", \"SF Mono\", monospace !important; }"},
    };
    for (const auto& c : cases) {
        const auto css = page_font_css([&](std::string_view family) {
            return std::find(c.installed.begin(), c.installed.end(), family) != c.installed.end();
        });
        EXPECT_EQ(css, c.css);
    }
}

}  // namespace
}  // namespace telmor::app
