#pragma once

namespace telmor::platform {

// Sets the variables the page's web process reads from the environment it inherits, once per
// process, leaving a variable already set alone. Call it before the process starts its first
// thread: glibc frees the table that a later setenv outgrows, and a thread reading the
// environment meanwhile reads freed memory (GIO's proxy lookup crashed so at start-up). Under
// automation the GL renderer is asked for here, since it decides one variable.
void prepare_page_environment();

}  // namespace telmor::platform
