#pragma once

typedef struct _WebKitWebView WebKitWebView;

// The web view's own right-click menu: editing entries only (cut, copy, paste and their kin)
// where text is edited or selected, never navigation (a reload would throw the page away), and
// the web inspector only when the environment asks for it.
namespace telmor::platform {

// True when TELMOR_INSPECTOR=1: developer tools and "Inspect Element" are on.
bool inspector_requested();

// Connects the menu's filter to `view` for as long as the view lives.
void limit_context_menu(WebKitWebView* view, bool inspector);

}  // namespace telmor::platform
