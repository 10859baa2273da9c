/*
 * Runs scripts in a WebKit view without waiting for them. call_page_function puts the caller's
 * callback in a heap PendingCall and passes it as WebKit's user data; on_function_done takes that
 * ownership back, turns the returned JSCValue into JSON through to_result and calls the callback
 * unless the call was cancelled. run_page_script passes only a label as user data, and its
 * completion just logs a failure. js_literal prints JSON for splicing into such scripts.
 */
#include "platform/page_scripts.hpp"

#include <webkit2/webkit2.h>

#include <memory>

#include "base/log/logger.hpp"
#include "platform/gobject_ptr.hpp"

namespace telmor::platform {
namespace {

// A null error counts as not cancelled.
bool was_cancelled(const GErrorPtr& error) {
    return error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED);
}

// Undefined and null come back as null JSON. Any other value goes through JavaScriptCore's own
// JSON serialization (indent 0) and is parsed again here; when no text comes back, the answer is
// also null JSON.
ui::ScriptResult to_result(JSCValue* value) {
    if (value == nullptr || jsc_value_is_undefined(value) || jsc_value_is_null(value)) {
        return ui::ScriptResult::success(Json());
    }
    GCharPtr text(jsc_value_to_json(value, 0));
    if (!text)
        return ui::ScriptResult::success(Json());
    try {
        return ui::ScriptResult::success(Json::parse(text.get()));
    } catch (const std::exception& e) {
        return ui::ScriptResult::failure(std::string("the answer is not JSON: ") + e.what());
    }
}

struct PendingCall {
    ui::ResultCallback done;
};

void on_function_done(GObject* source, GAsyncResult* result, gpointer data) {
    // Owning the pending call here frees it on every path, including the cancelled one, where
    // `done` is dropped without being called.
    std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
    GError* raw_error = nullptr;
    GObjectPtr<JSCValue> value(webkit_web_view_call_async_javascript_function_finish(
        WEBKIT_WEB_VIEW(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (was_cancelled(error))
        return;
    ui::ScriptResult answer =
        error ? ui::ScriptResult::failure(error_text(error)) : to_result(value.get());
    // The callback runs from a GLib C callback, so an exception is caught and logged here rather
    // than let out through C frames.
    try {
        pending->done(std::move(answer));
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::platform", "script answer handler failed",
                  log::field("error", e.what()));
    }
}

void on_script_done(GObject* source, GAsyncResult* result, gpointer data) {
    // `what` is only a pointer kept as user data, so it must stay valid until this callback runs.
    const char* what = static_cast<const char*>(data);
    GError* raw_error = nullptr;
    GObjectPtr<JSCValue> value(
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (error && !was_cancelled(error)) {
        LOG_WARN("telmor::platform", "page script failed", log::field("script", what),
                 log::field("error", error_text(error)));
    }
}

}  // namespace

void call_page_function(WebKitWebView* view, const std::string& body, GCancellable* cancellable,
                        ui::ResultCallback done) {
    // Ownership passes to on_function_done, which deletes it once the call ends.
    auto* pending = new PendingCall{std::move(done)};
    webkit_web_view_call_async_javascript_function(
        view, body.data(), static_cast<gssize>(body.size()), nullptr, nullptr, nullptr, cancellable,
        &on_function_done, pending);
}

void run_page_script(WebKitWebView* view, const std::string& script, GCancellable* cancellable,
                     const char* what) {
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, cancellable, &on_script_done,
                                        const_cast<char*>(what));
}

// Compact output with no indentation and non-ASCII kept as UTF-8; invalid UTF-8 becomes U+FFFD
// instead of throwing.
std::string js_literal(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace telmor::platform
