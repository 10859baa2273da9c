#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "chat/state/session_state.hpp"
#include "ui/element.hpp"

namespace telmor::demo {

// The session the demo shows.
inline constexpr const char* kDemoSession = "timeline-demo";

// `count` chat-like messages: questions, answers in Markdown with code blocks, and tool calls.
std::vector<chat::UiMessage> generated_session(std::size_t count);

// The timeline on its own over the chat engine: a line to send a turn, a button that fills the
// session with generated messages, and the list.
ui::Element TimelineDemo();

}  // namespace telmor::demo
