/*
 * Turns a desktop file drop on the web view into local paths for the WebViewHost. The GTK
 * drag-data-received handler takes the URI list, and local_paths_of_uris converts it with GLib.
 * hand_over_file_drop then passes the paths to the host together with the drop point.
 */
#include "platform/file_drop.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gobject_ptr.hpp"
#include "platform/web_view_host.hpp"

namespace telmor::platform {
namespace {

void on_drag_data_received(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data,
                           guint, guint, gpointer user_data) {
    if (data == nullptr)
        return;
    // This is null when the dropped data is not a URI list. The array is freed only after the host
    // has taken the paths.
    gchar** uris = gtk_selection_data_get_uris(data);
    if (uris == nullptr)
        return;
    hand_over_file_drop(*static_cast<WebViewHost*>(user_data), x, y, uris);
    g_strfreev(uris);
}

}  // namespace

std::vector<std::string> local_paths_of_uris(const char* const* uris) {
    std::vector<std::string> paths;
    if (uris == nullptr)
        return paths;
    for (const char* const* uri = uris; *uri != nullptr; ++uri) {
        // g_filename_from_uri returns null for URIs that are not file URIs, and those are skipped.
        GCharPtr path(g_filename_from_uri(*uri, nullptr, nullptr));
        if (path)
            paths.emplace_back(path.get());
    }
    return paths;
}

void hand_over_file_drop(WebViewHost& host, double x, double y, const char* const* uris) {
    host.deliver_file_drop(x, y, local_paths_of_uris(uris));
}

unsigned long watch_file_drops(WebKitWebView* view, WebViewHost* host) {
    return g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), host);
}

}  // namespace telmor::platform
