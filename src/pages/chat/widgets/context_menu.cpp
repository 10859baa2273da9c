/*
 * Renders the message context menu at the pointer position: a backdrop that closes it on click,
 * and a box of copy entries, each of which hands its text to the page's clipboard script and
 * closes the menu.
 */
#include "pages/chat/widgets/context_menu.hpp"

#include <charconv>

#include "pages/chat/timeline/clipboard_script.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

// Shortest round-trip form, independent of locale, so 12.5 gives "12.5" and 100.0 gives "100" in
// the inline style.
std::string shortest(double value) {
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

void copy_to_clipboard(const std::string& text) {
    // The write is not awaited: the menu closes at once, the page finishes the copy.
    auto script = clipboard_write_script(text);
    ui::spawn([page = ui::use_page(), script = std::move(script)]() -> rt::Task<void> {
        (void)co_await page.eval(script);
    });
}

}  // namespace

ui::Element ContextMenu(const ContextMenuProps& p) {
    if (!p.menu_open.read())
        return ui::nothing();
    const auto close = p.menu_open;
    const auto text = p.menu_text;
    // Each entry computes its text only when clicked, so what is copied is the menu's text at that
    // moment, not at render.
    auto entry = [&](std::string label, std::function<std::string()> what) {
        return ui::button().cls("ctx-menu-item").text(std::move(label)).on("click", [=] {
            copy_to_clipboard(what());
            close.set(false);
        });
    };
    // Copied out of the props so the entry's handler captures its own string.
    const std::string session_id = p.session_id;
    const std::string style =
        "left:" + shortest(p.menu_x.read()) + "px;top:" + shortest(p.menu_y.read()) + "px;";
    std::vector<ui::Element> roots;
    roots.push_back(ui::div().cls("ctx-menu-backdrop").on("click", [close] { close.set(false); }));
    roots.push_back(ui::div()
                        .cls("ctx-menu")
                        .attr("style", style)
                        .child(entry("Copy", [text] { return text.peek(); }))
                        .child(entry("Copy as Markdown", [text] { return text.peek(); }))
                        .child(ui::div().cls("ctx-menu-sep"))
                        .child(entry("Copy Chat ID", [session_id] { return session_id; })));
    return ui::fragment(std::move(roots));
}

}  // namespace telmor::pages
