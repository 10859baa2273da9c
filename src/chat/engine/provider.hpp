#pragma once

#include "chat/ws/connection_machine.hpp"

namespace telmor::chat {

// Called from the main layout's render: on the first render creates the chat engine's signals,
// provides AppContext, PaneContext and ChatStore to everything below, and installs the reload
// watcher, the boot task and the two pollers. Later renders find the same state. `timing` paces
// the connection loop (tests shrink it).
void provide_chat(LoopTiming timing = {});

}  // namespace telmor::chat
