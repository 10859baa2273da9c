/*
 * Checks page_font_css, which builds one :root rule setting --font-ui and --font-mono. It works
 * from a check of which families are installed and an optional desktop family. Known families
 * appear in a fixed preference order, not in the order of the installed list. Each list ends with
 * its generic family.
 */
#include "app/page_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace telmor::app {
namespace {

TEST(PageFontCss, NamesOnlyTheInstalledFamiliesBeforeEachGenericOne) {
    struct Case {
        std::vector<std::string> installed;
        std::optional<std::string> desktop;
        std::string css;
    };
    // In the third case Inter precedes Cantarell and JetBrains Mono precedes SF Mono, although
    // they are installed the other way round, and Noto Sans is never named. An empty desktop name
    // acts like none. In the last case the quote and backslash are escaped and the newline is
    // dropped, so the value stays one quoted string.
    const Case cases[] = {
        {{},
         std::nullopt,
         ":root { --font-ui: system-ui, sans-serif !important;"
         " --font-mono: monospace !important; }"},
        {{"DejaVu Sans Mono"},
         std::nullopt,
         ":root { --font-ui: system-ui, sans-serif !important;"
         " --font-mono: \"DejaVu Sans Mono\", monospace !important; }"},
        {{"Cantarell", "Inter", "SF Mono", "JetBrains Mono", "Noto Sans"},
         std::nullopt,
         ":root { --font-ui: system-ui, \"Inter\", \"Cantarell\", sans-serif !important;"
         " --font-mono: \"JetBrains Mono\", \"SF Mono\", monospace !important; }"},
        // The desktop's resolved family takes system-ui's place; the rest keep their order.
        {{"DejaVu Sans Mono"},
         "DejaVu Sans",
         ":root { --font-ui: \"DejaVu Sans\", sans-serif !important;"
         " --font-mono: \"DejaVu Sans Mono\", monospace !important; }"},
        {{"Cantarell", "Inter"},
         "Cantarell",
         ":root { --font-ui: \"Cantarell\", \"Inter\", sans-serif !important;"
         " --font-mono: monospace !important; }"},
        {{},
         "",
         ":root { --font-ui: system-ui, sans-serif !important; --font-mono: monospace !important; "
         "}"},
        // A name from the machine's settings cannot end the string or the rule.
        {{},
         "Odd\" } body { color: red; \\\nFont",
         ":root { --font-ui: \"Odd\\\" } body { color: red; \\\\Font\", sans-serif !important;"
         " --font-mono: monospace !important; }"},
    };
    for (const auto& c : cases) {
        const auto css = page_font_css(
            [&](std::string_view family) {
                return std::find(c.installed.begin(), c.installed.end(), family) !=
                       c.installed.end();
            },
            c.desktop);
        EXPECT_EQ(css, c.css) << c.desktop.value_or("(none)");
    }
}

}  // namespace
}  // namespace telmor::app
