#pragma once

namespace telmor::chat {

// Called from the main layout's render: on the first render creates the chat engine's signals,
// provides AppContext, PaneContext and ChatStore to everything below, and installs the reload
// watcher, the boot task and the two pollers. Later renders find the same state.
void provide_chat();

}  // namespace telmor::chat
