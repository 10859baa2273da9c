#pragma once

#include <string>

#include "ui/host.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GCancellable GCancellable;

// Running scripts in the page and bringing their answers back as JSON.
namespace telmor::platform {

// Runs `body` as the body of an async function in the page and calls `done` with the JSON of
// what it returns (undefined as null) or the exception's text. `done` runs later on the UI
// thread, exactly once, unless `cancellable` is cancelled first: then it is dropped uncalled,
// as its owner is gone.
void call_page_function(WebKitWebView* view, const std::string& body, GCancellable* cancellable,
                        ui::ResultCallback done);

// Runs a script whose answer nobody waits for; an exception is logged with `what`.
void run_page_script(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
                     const char* what);

// A JSON value as a JavaScript expression. Invalid UTF-8 is replaced, never thrown about.
std::string js_literal(const Json& value);

}  // namespace telmor::platform
