// The platform's floor for the program's window: a minimal GTK 3 + WebKitGTK 4.1 window in the
// program's own web context (platform/page_context.cpp, built into this program: the same
// memory-pressure settings and script-engine environment, so what they cost is not counted
// against the program), showing a static dark page of some seventy elements from a
// URI scheme of its own. The page reports when it first painted content, by its own clock, as
// the program's page does; this prints it as "painted <milliseconds since the epoch>".
// Run with a display (scripts/with-xvfb); tools/e2e/bench_startup.sh sets it beside the program.
// "--compositing=off" turns the web view's compositing off as the program does on a software
// renderer, so that both are measured in the same mode (the program logs the mode it chose).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/page_context.hpp"
#include "platform/page_environment.hpp"

namespace {

std::string page() {
    std::string rows;
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i + 1);
        rows += "<li class=\"row\"><span class=\"dot\"></span><span class=\"name\">item " + n +
                "</span></li>\n";
    }
    return R"(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>floor</title>
<style>
html, body { margin: 0; height: 100%; background: #0e1014; color: #e6e8eb;
  font: 13px / 1.45 system-ui, sans-serif; }
header, footer { height: 38px; display: flex; align-items: center; gap: 8px; padding: 0 12px;
  background: #14171d; border-bottom: 1px solid #262c37; }
footer { height: 24px; border-top: 1px solid #262c37; }
main { display: flex; height: calc(100% - 63px); }
nav { width: 260px; background: #14171d; }
ul { margin: 0; padding: 8px; list-style: none; }
.row { display: flex; align-items: center; gap: 8px; padding: 4px 8px; border-radius: 6px; }
.dot { width: 7px; height: 7px; border-radius: 50%; background: #10b981; }
.card { margin: auto; padding: 24px 32px; border-radius: 10px; background: #1b1f27; }
</style></head>
<body>
<header><span>Telmor</span><span>demo</span></header>
<main><nav><ul>
)" + rows +
           R"(</ul></nav><div class="card"><h1>Starting...</h1><p>one moment</p></div></main>
<footer><span>2 services</span><span>Local</span></footer>
<script>
new PerformanceObserver((list, observer) => {
  for (const entry of list.getEntries()) {
    if (entry.name !== 'first-contentful-paint') continue;
    observer.disconnect();
    window.webkit.messageHandlers.painted.postMessage(performance.timeOrigin + entry.startTime);
  }
}).observe({ type: 'paint', buffered: true });
</script>
</body></html>
)";
}

void serve(WebKitURISchemeRequest* request, gpointer) {
    static const std::string html = page();
    GBytes* bytes = g_bytes_new_static(html.data(), html.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(html.size()),
                                     "text/html");
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

void on_painted(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    std::printf("painted %.0f\n", jsc_value_to_double(value));
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    bool compositing = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--compositing=off") == 0) {
            compositing = false;
        } else if (std::strcmp(argv[i], "--compositing=on") != 0) {
            std::fprintf(stderr, "window_floor: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    telmor::platform::set_page_environment(false);
    gtk_init(nullptr, nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1400, 900);
    auto owned_context = telmor::platform::new_page_context();
    WebKitWebContext* context = owned_context.get();
    webkit_web_context_register_uri_scheme(context, "floor", serve, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    g_signal_connect(content, "script-message-received::painted", G_CALLBACK(on_painted), nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "painted");
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    if (!compositing) {
        webkit_settings_set_hardware_acceleration_policy(settings,
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    GtkWidget* view =
        GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                "user-content-manager", content, "settings", settings, nullptr));
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "floor://app/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
