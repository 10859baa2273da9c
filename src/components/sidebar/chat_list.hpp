#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/types.hpp"

// Which sessions the sidebar's chat list shows, and where.
namespace telmor::components {

struct ChatListRows {
    std::vector<const api::ChatSession*> project;  // or every listed session without a project
    std::vector<const api::ChatSession*> other;    // listed sessions without a project
    bool show_empty_note = false;                  // "No chats yet"
};

// A session is listed while it is active, has a title, or has messages held for it.
// `has_messages` says whether the session's stored state holds a message.
ChatListRows chat_list_rows(const std::vector<api::ChatSession>& sessions,
                            const std::optional<std::string>& active_project,
                            const std::optional<std::string>& active_session,
                            const std::function<bool(const std::string&)>& has_messages);

}  // namespace telmor::components
