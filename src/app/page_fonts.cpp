#include "app/page_fonts.hpp"

#include <algorithm>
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

// A CSS string; the desktop's family name comes from the machine's settings, so quotes and
// backslashes in it are escaped and line breaks dropped.
std::string quoted(std::string_view family) {
    std::string out = "\"";
    for (char c : family) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (c == '\n' || c == '\r' || c == '\f')
            continue;
        out += c;
    }
    out += '"';
    return out;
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

std::string page_font_css(const std::function<bool(std::string_view)>& installed,
                          const std::optional<std::string>& desktop_family) {
    const bool desktop_known = desktop_family && !desktop_family->empty();
    // Important: this sheet comes before the page's own, whose stacks it replaces.
    std::string css = ":root {";
    for (const auto& stack : kStacks) {
        const bool names_desktop = std::find_if(stack.families.begin(), stack.families.end(),
                                                is_generic) != stack.families.end();
        css += ' ';
        css += stack.property;
        css += ':';
        for (std::string_view family : stack.families) {
            std::string name;
            if (is_generic(family)) {
                name = desktop_known ? quoted(*desktop_family) : std::string(family);
            } else if (!family.empty() && installed(family) &&
                       !(names_desktop && desktop_known && family == *desktop_family)) {
                name = quoted(family);
            }
            if (name.empty())
                continue;
            css += ' ';
            css += name;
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
