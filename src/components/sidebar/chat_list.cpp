/*
 * Sorts the listed sessions into the project group and the group of sessions without a project,
 * keeping their given order; the rows point into `sessions`, which must outlive them.
 */
#include "components/sidebar/chat_list.hpp"

namespace telmor::components {

ChatListRows chat_list_rows(const std::vector<api::ChatSession>& sessions,
                            const std::optional<std::string>& active_project,
                            const std::optional<std::string>& active_session,
                            const std::function<bool(const std::string&)>& has_messages) {
    auto listed = [&](const api::ChatSession& session) {
        return (active_session && *active_session == session.id) || session.title.has_value() ||
               has_messages(session.id);
    };
    ChatListRows rows;
    for (const auto& session : sessions) {
        if (!listed(session))
            continue;
        // Without an active project every listed session goes to `project`; with one, sessions of
        // other projects are left out.
        if (!active_project)
            rows.project.push_back(&session);
        else if (session.project_id == active_project)
            rows.project.push_back(&session);
        else if (!session.project_id)
            rows.other.push_back(&session);
    }
    rows.show_empty_note = active_project.has_value() && rows.project.empty();
    return rows;
}

}  // namespace telmor::components
