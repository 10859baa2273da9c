// WebSocket frames through the decoder into the chat reducer, mixed with sends, cancels and lost
// connections. Input: lines; the first byte of each picks what it does:
//   F<frame text>   a frame; a request id "#k" stands for the k-th request sent so far
//   S<digit><text>  send the text on session s<digit>
//   C<digit>        cancel session s<digit>'s turn
//   D               the connection is lost
// After every step, in every session: at most one message streams, only waiting texts follow it,
// and a session that streams has a request id.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "api/ws_decode.hpp"
#include "chat/send/plan.hpp"
#include "chat/ws/dispatch.hpp"
#include "support/check.hpp"
#include "support/input.hpp"

namespace {

using namespace telmor;
using namespace telmor::chat;

void check_store(const PlainChatStore& store) {
    for (const auto& [id, state] : store.session_states) {
        std::size_t streaming = 0;
        for (const auto& message : state.messages) {
            // Below the running answer only texts still waiting for their turn.
            if (streaming == 1)
                FUZZ_CHECK(message.waiting);
            streaming += message.is_streaming ? 1 : 0;
        }
        FUZZ_CHECK(streaming <= 1);
        if (state.is_streaming)
            FUZZ_CHECK(state.current_request_id.has_value());
    }
}

std::string* request_id_of(ChatEvent& event) {
    return std::visit(
        [](auto& e) -> std::string* {
            if constexpr (requires { e.request_id; })
                return &e.request_id;
            else
                return nullptr;
        },
        event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    {
        // The whole input as one frame, too.
        const std::string_view whole(reinterpret_cast<const char*>(data), size);
        if (auto message = api::decode_ws_message(whole))
            (void)api::debug_text(api::parse_ws_message(std::move(*message)));
    }
    PlainChatStore store;
    store.ws_connected = store.has_ws_handle = true;
    std::vector<std::string> requests;
    while (!input.empty()) {
        const std::string_view line = input.until('\n');
        if (line.empty())
            continue;
        const char op = line.front();
        const std::string_view rest = line.substr(1);
        const std::string session = "s" + std::string(1, rest.empty() ? '0' : rest.front());
        if (op == 'F') {
            std::string error;
            auto message = api::decode_ws_message(rest, &error);
            if (!message) {
                FUZZ_CHECK(!error.empty());
                continue;
            }
            ChatEvent event = api::parse_ws_message(std::move(*message));
            (void)api::debug_text(event);
            if (std::string* id = request_id_of(event);
                id && id->size() == 2 && (*id)[0] == '#' && !requests.empty()) {
                *id = requests[static_cast<unsigned char>((*id)[1]) % requests.size()];
            }
            auto result = dispatch_event(store, event);
            if (result.send)
                requests.push_back(result.send->request_id);
        } else if (op == 'S') {
            auto plan = plan_send(store, session, rest.empty() ? rest : rest.substr(1), {});
            if (plan.turn)
                requests.push_back(plan.turn->request_id);
        } else if (op == 'C') {
            (void)plan_cancel(store, session);
        } else if (op == 'D') {
            (void)dispatch_event(store, api::events::Disconnected{});
        }
        check_store(store);
    }
    return 0;
}
