#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <memory>

#include "base/build_info.hpp"
#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"
#include "platform/glib_ui_loop.hpp"

// The smallest program that opens the window; the application shell replaces the page.
int main() {
    using namespace telmor;
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    log::add_layer(std::make_shared<log::ConsoleLayer>());
    LOG_INFO("telmor_client", "TELMOR Client starting", log::field("version", build::version_text));

    gtk_init(nullptr, nullptr);
    platform::GlibUiLoop ui_loop;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Telmor Nightly");
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    GtkWidget* view = webkit_web_view_new();
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<html><body><p>Starting...</p></body></html>", nullptr);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
