#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// Remote control of the window by WebKitWebDriver, for end-to-end tests only.
namespace telmor::platform {

// True when the environment asks for it: TELMOR_AUTOMATION=1.
bool automation_requested();

// A window driven by tests keeps compositing whatever the GL, as WebDriver's screenshots need
// it, unless TELMOR_AUTOMATION_COMPOSITING=own asks for the program's own choice: the
// benchmarks take that, so that they measure the mode users get.
bool automation_takes_own_compositing();

// Lets a WebDriver session start on `context` and hands it `view` (created with
// "is-controlled-by-automation") as the session's browsing context.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace telmor::platform
