#include "pages/chat/composer/submit.hpp"

#include "base/white_space.hpp"

namespace telmor::pages {

bool has_content(std::string_view text, const std::vector<chat::AttachedFile>& attachments) {
    return !trim_white_space(text).empty() || !attachments.empty();
}

SubmitDecision decide_submit(std::string_view text,
                             const std::vector<chat::AttachedFile>& attachments, bool connected) {
    if (!has_content(text, attachments))
        return SubmitDecision::Nothing;
    return connected ? SubmitDecision::Send : SubmitDecision::KeepOffline;
}

std::string offline_banner_text() {
    return "Not connected to agent: the message was not sent and is kept in the composer";
}

}  // namespace telmor::pages
