/*
 * Logs every request to open a link outside the window and, outside automation, hands it to GTK's
 * default URI handler, logging any failure.
 */
#include "platform/link_opener.hpp"

#include <gtk/gtk.h>

#include "base/log/logger.hpp"
#include "platform/automation.hpp"

namespace telmor::platform {

void open_link_outside(GtkWindow* window, const std::string& uri) {
    const bool automated = automation_requested();
    LOG_INFO("telmor::platform", "link opened outside the window", log::field("uri", uri),
             log::field("launched", !automated));
    if (automated)
        return;
    GError* error = nullptr;
    if (!gtk_show_uri_on_window(window, uri.c_str(), GDK_CURRENT_TIME, &error)) {
        LOG_WARN("telmor::platform", "the desktop could not open the link", log::field("uri", uri),
                 log::field("error", error ? error->message : ""));
        // Frees and resets the error; a failure with no GError logs an empty message.
        g_clear_error(&error);
    }
}

}  // namespace telmor::platform
