#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "chat/state/function_ref.hpp"
#include "chat/state/session_state.hpp"

namespace telmor::chat {

// The chat store as the protocol logic (mutations, dispatch, recovery) sees it. Two
// implementations: PlainChatStore, a plain value for tests and benchmarks, and the
// signal-backed store of the running window. Every edit changes a session's state in place and
// notifies that session's readers once; nothing copies a message list or another session.
class StoreAccess {
  public:
    virtual ~StoreAccess() = default;

    virtual const SessionState* find_session(std::string_view session_id) const = 0;
    // Applies `edit` to the session's state; false (and nothing done) when it has none.
    virtual bool edit_session(std::string_view session_id,
                              FunctionRef<void(SessionState&)> edit) = 0;
    // As edit_session, for an edit that changes at most one message in place, or inserts one
    // message and changes no other: `edit` answers its index (MessageEdits::kNoMessage for none),
    // which the store may record for the views. Ids other than an inserted message's stay.
    virtual bool edit_one_message(std::string_view session_id,
                                  FunctionRef<std::size_t(SessionState&)> edit) {
        return edit_session(session_id, [&](SessionState& state) { (void)edit(state); });
    }
    // As edit_session, creating the default state first when the session has none.
    virtual void edit_or_create_session(std::string_view session_id,
                                        FunctionRef<void(SessionState&)> edit) = 0;
    // Applies `edit` to every state that `select` picks; the others are not touched.
    virtual void edit_each_session(
        FunctionRef<bool(const SessionState&)> select,
        FunctionRef<void(const std::string& session_id, SessionState&)> edit) = 0;

    virtual std::optional<std::string> request_session(std::string_view request_id) const = 0;
    virtual void register_request(const std::string& request_id, const std::string& session_id) = 0;
    virtual void forget_request(std::string_view request_id) = 0;
    virtual void forget_all_requests() = 0;

    virtual void set_error_banner(std::optional<std::string> text) = 0;
    virtual void set_ws_connected(bool connected) = 0;
    virtual void clear_ws_handle() = 0;
};

using SessionStates = std::map<std::string, SessionState, std::less<>>;
using RequestSessions = std::map<std::string, std::string, std::less<>>;

// The store as a plain value.
struct PlainChatStore final : StoreAccess {
    SessionStates session_states;
    RequestSessions request_sessions;
    bool ws_connected = false;
    bool has_ws_handle = false;
    std::optional<std::string> error_banner;

    const SessionState* find_session(std::string_view session_id) const override {
        auto it = session_states.find(session_id);
        return it == session_states.end() ? nullptr : &it->second;
    }
    bool edit_session(std::string_view session_id, FunctionRef<void(SessionState&)> edit) override {
        auto it = session_states.find(session_id);
        if (it == session_states.end())
            return false;
        edit(it->second);
        return true;
    }
    void edit_or_create_session(std::string_view session_id,
                                FunctionRef<void(SessionState&)> edit) override {
        auto it = session_states.find(session_id);
        if (it == session_states.end())
            it = session_states.emplace(std::string(session_id), SessionState{}).first;
        edit(it->second);
    }
    void edit_each_session(FunctionRef<bool(const SessionState&)> select,
                           FunctionRef<void(const std::string&, SessionState&)> edit) override {
        for (auto& [id, state] : session_states) {
            if (select(state))
                edit(id, state);
        }
    }
    std::optional<std::string> request_session(std::string_view request_id) const override {
        auto it = request_sessions.find(request_id);
        if (it == request_sessions.end())
            return std::nullopt;
        return it->second;
    }
    void register_request(const std::string& request_id, const std::string& session_id) override {
        request_sessions.insert_or_assign(request_id, session_id);
    }
    void forget_request(std::string_view request_id) override {
        auto it = request_sessions.find(request_id);
        if (it != request_sessions.end())
            request_sessions.erase(it);
    }
    void forget_all_requests() override { request_sessions.clear(); }
    void set_error_banner(std::optional<std::string> text) override {
        error_banner = std::move(text);
    }
    void set_ws_connected(bool connected) override { ws_connected = connected; }
    void clear_ws_handle() override { has_ws_handle = false; }
};

}  // namespace telmor::chat
