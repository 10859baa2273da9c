#pragma once

#include <string>

namespace telmor::app {

// Makes every fatal error of the process leave one ERROR row (target "panic", message
// "PANIC: <what happened>", fields {"location": …}) in the log database at `db_path`, then lets
// the process end as it would have: an uncaught exception goes on to the previous terminate
// handler, a fatal signal (SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL) is raised again with its
// default action. Call once, after logging is set up.
void install_fatal_error_hook(const std::string& db_path);

}  // namespace telmor::app
