#include "app/page_fonts.hpp"

#include <array>

namespace telmor::app {
namespace {

struct FontStack {
    std::string_view property;
    std::array<std::string_view, 4> families;  // in order of preference; empty ones unused
    std::string_view generic;
};

// The stacks of assets/main.css, which keeps them for a page shown without this sheet.
// system-ui is generic: it names the desktop's own font, which is always there.
constexpr std::array<FontStack, 2> kStacks = {{
    {"--font-ui", {"system-ui", "Inter", "Segoe UI", "Cantarell"}, "sans-serif"},
    {"--font-mono", {"JetBrains Mono", "SF Mono", "DejaVu Sans Mono", ""}, "monospace"},
}};

bool is_generic(std::string_view family) {
    return family == "system-ui";
}

}  // namespace

std::vector<std::string> named_page_font_families() {
    std::vector<std::string> names;
    for (const auto& stack : kStacks) {
        for (std::string_view family : stack.families) {
            if (!family.empty() && !is_generic(family))
                names.emplace_back(family);
        }
    }
    return names;
}

std::string page_font_css(const std::function<bool(std::string_view)>& installed) {
    // Important: this sheet comes before the page's own, whose stacks it replaces.
    std::string css = ":root {";
    for (const auto& stack : kStacks) {
        css += ' ';
        css += stack.property;
        css += ':';
        for (std::string_view family : stack.families) {
            if (family.empty() || !(is_generic(family) || installed(family)))
                continue;
            css += ' ';
            if (is_generic(family)) {
                css += family;
            } else {
                css += '"';
                css += family;
                css += '"';
            }
            css += ',';
        }
        css += ' ';
        css += stack.generic;
        css += " !important;";
    }
    css += " }";
    return css;
}

}  // namespace telmor::app
