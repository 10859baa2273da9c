/*
 * Decides what a send does with the composer's content, and shows the connection banners when the
 * content is kept back.
 */
#include "pages/chat/composer/submit.hpp"

#include "base/white_space.hpp"
#include "chat/send/plan.hpp"

namespace telmor::pages {

bool has_content(std::string_view text, const std::vector<chat::AttachedFile>& attachments) {
    return !trim_white_space(text).empty() || !attachments.empty();
}

SubmitDecision decide_submit(std::string_view text,
                             const std::vector<chat::AttachedFile>& attachments, bool connected) {
    // Content is checked before the connection, so an empty composer while offline shows no
    // banner.
    if (!has_content(text, attachments))
        return SubmitDecision::Nothing;
    return connected ? SubmitDecision::Send : SubmitDecision::KeepOffline;
}

void show_offline_banners(const chat::ChatStore& store, const chat::AppContext& app) {
    const auto failure = chat::describe_send_failure(std::nullopt, app.node_name.peek());
    store.error_banner.set(failure.banner);
    // The node banner is set only when the failure description carries one; otherwise
    // app.node_error keeps its value.
    if (failure.node_error)
        app.node_error.set(failure.node_error);
}

}  // namespace telmor::pages
