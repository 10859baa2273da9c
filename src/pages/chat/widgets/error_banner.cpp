/*
 * Shows up to two dismissible banners, the node's connection error from the app context and the
 * chat's own error, each cleared by setting its source signal back to empty.
 */
#include "pages/chat/widgets/error_banner.hpp"

#include "chat/state/contexts.hpp"
#include "ui/ui.hpp"

namespace telmor::pages {
namespace {

ui::Element banner(std::string cls, std::string text,
                   ui::Signal<std::optional<std::string>> source) {
    return ui::div()
        .cls(cls)
        .child(ui::span().cls("chat-error-icon").text("\u26A0"))
        .child(ui::span().text(std::move(text)))
        .child(ui::button().cls("chat-error-dismiss").text("\u2715").on("click", [source] {
            source.set(std::nullopt);
        }));
}

}  // namespace

ui::Element ErrorBanner(const ErrorBannerProps& p) {
    const auto app = ui::use_context<chat::AppContext>();
    std::vector<ui::Element> roots;
    // An empty slot is pushed in place of a hidden banner, so the fragment always has two children
    // and the chat error stays second.
    if (const auto& node = app.node_error.read())
        roots.push_back(banner("chat-conn-error", "Node unreachable: " + *node, app.node_error));
    else
        roots.push_back(ui::nothing());
    if (const auto& error = p.error.read())
        roots.push_back(banner("chat-error-inline", *error, p.error));
    else
        roots.push_back(ui::nothing());
    return ui::fragment(std::move(roots));
}

}  // namespace telmor::pages
