#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "chat/state/contexts.hpp"
#include "chat/types.hpp"

namespace telmor::pages {

enum class SubmitDecision {
    Nothing,      // no text and no files: nothing to send
    Send,         // hand it to the chat engine (which queues it behind a running turn)
    KeepOffline,  // the connection is down: the text and files stay where they are
};

// What Enter or the send button does with the composer's content.
SubmitDecision decide_submit(std::string_view text,
                             const std::vector<chat::AttachedFile>& attachments, bool connected);

// Shows why a message was kept because the connection is down: the same banners a send that
// found no connection shows (on a remote node the node banner as well).
void show_offline_banners(const chat::ChatStore& store, const chat::AppContext& app);

// The class of the field's container: "has-text" once there is something to send.
bool has_content(std::string_view text, const std::vector<chat::AttachedFile>& attachments);

}  // namespace telmor::pages
