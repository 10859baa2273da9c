/*
 * Reads two environment switches and lets a WebDriver session drive an existing view.
 * allow_automation turns automation on for the context and, when a session starts, names the
 * application and answers the session's requests for a web view with the view passed in. Both
 * hookups use g_signal_connect_object, so they end when the view goes.
 */
#include "platform/automation.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string_view>

#include "base/log/logger.hpp"

namespace telmor::platform {
namespace {

// Every create-web-view request gets the same view, so a session never opens a second window.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer view) {
    return WEBKIT_WEB_VIEW(view);
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer view) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "telmor-client");
    webkit_automation_session_set_application_info(session, info);
    // Drops this function's reference to the info once it is handed to the session.
    webkit_application_info_unref(info);
    // Disconnected by GLib when the view goes.
    g_signal_connect_object(session, "create-web-view", G_CALLBACK(on_create_web_view),
                            G_OBJECT(view), GConnectFlags(0));
    LOG_INFO("telmor::platform", "automation session started",
             log::field("session", webkit_automation_session_get_id(session)));
}

}  // namespace

bool automation_requested() {
    const char* value = std::getenv("TELMOR_AUTOMATION");
    // Only exactly "1" turns it on; "true" or "yes" leave it off.
    return value != nullptr && std::string_view(value) == "1";
}

bool automation_takes_own_compositing() {
    const char* value = std::getenv("TELMOR_AUTOMATION_COMPOSITING");
    return value != nullptr && std::string_view(value) == "own";
}

void allow_automation(WebKitWebContext* context, WebKitWebView* view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect_object(context, "automation-started", G_CALLBACK(on_automation_started),
                            G_OBJECT(view), GConnectFlags(0));
}

}  // namespace telmor::platform
