#pragma once

#include <string>

typedef struct _GtkWindow GtkWindow;

namespace telmor::platform {

// Opens `uri` with the desktop's default handler (a browser, a mail program), outside the
// window, and logs that it did. Under automation it only logs: a test sees that the link was
// handed on without a browser starting on the test machine.
void open_link_outside(GtkWindow* window, const std::string& uri);

}  // namespace telmor::platform
