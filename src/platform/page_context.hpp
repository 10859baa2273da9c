#pragma once

#include "platform/gobject_ptr.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

// The web context the window's page runs in.
namespace telmor::platform {

// An ephemeral context (nothing of the page is stored on disk) whose web process gives back
// what it no longer needs once its memory grows past its usual size. Its web process inherits
// the environment set_page_environment() sets.
GObjectPtr<WebKitWebContext> new_page_context();

}  // namespace telmor::platform
