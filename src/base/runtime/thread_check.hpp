#pragma once

// A debug check that UI state is touched only on the UI thread. Builds with
// TELMOR_THREAD_CHECKS (the test presets) abort with a message naming the entry point; other
// builds compile it away.
namespace telmor::rt {

// True on the thread of the installed UI loop; with no loop installed, on the first thread that
// asked (a test that drives the UI core without a loop).
bool on_ui_thread();

// Aborts when called off the UI thread.
void check_ui_thread(const char* where);

}  // namespace telmor::rt

#ifdef TELMOR_THREAD_CHECKS
#define TELMOR_CHECK_UI_THREAD(where) ::telmor::rt::check_ui_thread(where)
#else
#define TELMOR_CHECK_UI_THREAD(where) ((void)0)
#endif
