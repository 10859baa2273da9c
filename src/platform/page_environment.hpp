#pragma once

namespace telmor::platform {

// Sets the variables the page's web process reads from the environment it inherits, once per
// process, leaving a variable already set alone. `processor_painting`: WebKit paints the page's
// tiles with the processor (see paints_with_processor). Call it before the process starts its
// first thread: glibc frees the table that a later setenv outgrows, and a thread reading the
// environment meanwhile reads freed memory (GIO's proxy lookup crashed so at start-up).
void set_page_environment(bool processor_painting);

}  // namespace telmor::platform
