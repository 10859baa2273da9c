#include "platform/page_context.hpp"

#include <webkit2/webkit2.h>

namespace telmor::platform {
namespace {

// WebKit's default limit is near the machine's memory, so a long scroll through a timeline left
// the web process holding its peak (over 200 MB more than at the start) though the page keeps
// only a window of items. Past a third of this limit the process drops caches, and past half it
// also collects garbage; it is never killed for it (no kill threshold). Measured with the
// timeline memory figures: a lower limit gained nothing more.
constexpr unsigned kMemoryLimitMb = 256;
// Seconds between two looks at the process's memory.
constexpr double kPollSeconds = 1;

}  // namespace

GObjectPtr<WebKitWebContext> new_page_context() {
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, kMemoryLimitMb);
    webkit_memory_pressure_settings_set_poll_interval(pressure, kPollSeconds);
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    // The context copies the settings.
    GObjectPtr<WebKitWebContext> context(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                        "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    return context;
}

}  // namespace telmor::platform
