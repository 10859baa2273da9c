#pragma once

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

// Remote control of the window by WebKitWebDriver, for end-to-end tests only.
namespace telmor::platform {

// True when the environment asks for it: TELMOR_AUTOMATION=1.
bool automation_requested();

// Lets a WebDriver session start on `context` and hands it `view` (created with
// "is-controlled-by-automation") as the session's browsing context.
void allow_automation(WebKitWebContext* context, WebKitWebView* view);

}  // namespace telmor::platform
