#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/runtime/notice.hpp"
#include "chat/state/store_access.hpp"
#include "ui/root.hpp"
#include "ui/signal.hpp"

namespace telmor::chat {

// Each session's state is a signal of its own, so a streamed chunk re-runs only the readers
// of that session, and changes its messages in place.
using SessionSignals = std::map<std::string, ui::Signal<SessionState>, std::less<>>;

// Owns the per-session signals (created as sessions appear, kept for the window's life).
// A session's draft has a signal of its own beside its state: the composer's keystrokes
// re-run the draft's readers alone, not the timeline, the chat list or any other view of the
// session. Created on the first read or write of the draft.
//
// `workflow_wake` is told whenever a session's turn begins streaming (and, by the provider,
// whenever the session list is written), so the workflow poller, with nothing to ask while no
// listed session streams, waits for it instead of waking on a timer.
struct SessionSignalOwner {
    ui::Root root;
    std::map<std::string, ui::Signal<std::string>, std::less<>> drafts;
    rt::Notice workflow_wake;
};

// The store's signals the protocol logic writes, seen through StoreAccess. `Handle` is the
// WebSocket handle type (its signal is only cleared here).
template <typename Handle>
class SignalStoreAccess final : public StoreAccess {
  public:
    struct Signals {
        ui::Signal<SessionSignals> session_states;
        ui::Signal<RequestSessions> request_sessions;
        ui::Signal<std::optional<std::string>> error_banner;
        ui::Signal<bool> ws_connected;
        ui::Signal<std::optional<Handle>> ws_handle;
        std::shared_ptr<SessionSignalOwner> owner;
    };

    explicit SignalStoreAccess(Signals signals) : s_(std::move(signals)) {}

    const SessionState* find_session(std::string_view session_id) const override {
        const auto* sig = session_signal(session_id);
        return sig ? &sig->peek() : nullptr;
    }
    bool edit_session(std::string_view session_id, FunctionRef<void(SessionState&)> edit) override {
        const auto* sig = session_signal(session_id);
        if (!sig)
            return false;
        const bool was_streaming = sig->peek().is_streaming;
        sig->update([&](SessionState& state) { edit(state); });
        sync_draft(session_id, sig->peek().draft);
        note_start(was_streaming, sig->peek());
        return true;
    }
    bool edit_one_message(std::string_view session_id,
                          FunctionRef<std::size_t(SessionState&)> edit) override {
        const auto* sig = session_signal(session_id);
        if (!sig)
            return false;
        // This update is the signal's next write.
        const std::uint64_t write = sig->writes() + 1;
        const bool was_streaming = sig->peek().is_streaming;
        sig->update([&](SessionState& state) {
            const std::size_t count = state.messages.size();
            const std::size_t index = edit(state);
            // Checked, not trusted: an edit that inserted its message is recorded as such, and
            // one that did anything else to the list's length is not recorded at all.
            if (state.messages.size() == count)
                state.message_edits.record(write, index);
            else if (state.messages.size() == count + 1 && index < state.messages.size())
                state.message_edits.record_inserted(write, index);
        });
        note_start(was_streaming, sig->peek());
        return true;
    }
    void edit_or_create_session(std::string_view session_id,
                                FunctionRef<void(SessionState&)> edit) override {
        if (!session_signal(session_id)) {
            auto sig = s_.owner->root.template signal<SessionState>(SessionState{});
            s_.session_states.update(
                [&](SessionSignals& map) { map.emplace(std::string(session_id), sig); });
        }
        edit_session(session_id, edit);
    }
    void edit_each_session(FunctionRef<bool(const SessionState&)> select,
                           FunctionRef<void(const std::string&, SessionState&)> edit) override {
        // A named entry, not a structured binding: clang 14 cannot capture bindings in a lambda.
        for (const auto& entry : s_.session_states.peek()) {
            const std::string& id = entry.first;
            if (!select(entry.second.peek()))
                continue;
            const bool was_streaming = entry.second.peek().is_streaming;
            entry.second.update([&](SessionState& state) { edit(id, state); });
            sync_draft(id, entry.second.peek().draft);
            note_start(was_streaming, entry.second.peek());
        }
    }

    // The composer's write: the state keeps the draft for the protocol logic (a send clears
    // it, a lost connection hands queued texts back into it), but only the draft's readers
    // re-run.
    void set_draft(std::string_view session_id, std::string text) {
        const auto* sig = session_signal(session_id);
        if (!sig) {
            edit_or_create_session(session_id, [&](SessionState& s) { s.draft = std::move(text); });
            return;
        }
        if (sig->peek().draft == text)
            return;
        sig->update_unnotified([&](SessionState& s) { s.draft = text; });
        sync_draft(session_id, text);
    }

    // The draft's own signal (reading it subscribes to the draft alone).
    ui::Signal<std::string> draft_signal(std::string_view session_id) const {
        auto& drafts = s_.owner->drafts;
        if (auto it = drafts.find(session_id); it != drafts.end())
            return it->second;
        const auto* state = find_session(session_id);
        auto sig =
            s_.owner->root.template signal<std::string>(state ? state->draft : std::string());
        drafts.emplace(std::string(session_id), sig);
        return sig;
    }

    std::optional<std::string> request_session(std::string_view request_id) const override {
        const auto& map = s_.request_sessions.peek();
        auto it = map.find(request_id);
        if (it == map.end())
            return std::nullopt;
        return it->second;
    }
    void register_request(const std::string& request_id, const std::string& session_id) override {
        s_.request_sessions.update(
            [&](RequestSessions& map) { map.insert_or_assign(request_id, session_id); });
    }
    void forget_request(std::string_view request_id) override {
        if (!s_.request_sessions.peek().contains(request_id))
            return;
        s_.request_sessions.update([&](RequestSessions& map) { map.erase(map.find(request_id)); });
    }
    void forget_all_requests() override {
        if (s_.request_sessions.peek().empty())
            return;
        s_.request_sessions.set({});
    }

    void set_error_banner(std::optional<std::string> text) override {
        s_.error_banner.set(std::move(text));
    }
    void set_ws_connected(bool connected) override { s_.ws_connected.set(connected); }
    void clear_ws_handle() override {
        if (s_.ws_handle.peek().has_value())
            s_.ws_handle.set(std::nullopt);
    }

  private:
    void note_start(bool was_streaming, const SessionState& now) const {
        if (!was_streaming && now.is_streaming)
            s_.owner->workflow_wake.notify();
    }

    void sync_draft(std::string_view session_id, const std::string& draft) const {
        auto& drafts = s_.owner->drafts;
        auto it = drafts.find(session_id);
        if (it != drafts.end())
            it->second.set(draft);
    }

    const ui::Signal<SessionState>* session_signal(std::string_view session_id) const {
        const auto& map = s_.session_states.peek();
        auto it = map.find(session_id);
        return it == map.end() ? nullptr : &it->second;
    }

    Signals s_;
};

}  // namespace telmor::chat
