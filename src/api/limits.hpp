#pragma once

#include <cstddef>

namespace telmor::api {

// The largest answer body read from the agent or the release service; a longer one fails the
// request instead of filling memory. Far above a long session's history.
inline constexpr std::size_t max_answer_bytes = 32u << 20;
// The largest chat frame; a longer one closes the connection (WebSocket close 1009).
inline constexpr std::size_t max_ws_frame_bytes = 8u << 20;

}  // namespace telmor::api
