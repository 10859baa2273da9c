#include "platform/page_context.hpp"

#include <webkit2/webkit2.h>

#include <memory>

namespace telmor::platform {
namespace {

// WebKit's default limit is near the machine's memory, so a long scroll through a timeline left
// the web process holding its peak (over 200 MB more than at the start) though the page keeps
// only a window of items. Past a third of this limit the process drops caches, and past half it
// also collects garbage; it is never killed for it (no kill threshold). Measured with the
// timeline memory figures: a lower limit gained nothing more.
constexpr unsigned kMemoryLimitMb = 256;
// Seconds between two looks at the process's memory (WebKit's own default). Each look reads the
// whole /proc/self/smaps of the web process, some 12 ms of its CPU: polled every second, that was
// nearly all the web process did while the window sat idle (about 400 ms a minute, 15 times a
// bare web view). At this pace a scroll through 10,000 messages leaves 20-40 MB more in the web
// process for the first seconds than a one-second poll did, and about the same a minute later.
constexpr double kPollSeconds = 30;

struct PressureSettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const {
        webkit_memory_pressure_settings_free(settings);
    }
};

}  // namespace

GObjectPtr<WebKitWebContext> new_page_context() {
    // The context copies the settings.
    std::unique_ptr<WebKitMemoryPressureSettings, PressureSettingsFree> pressure(
        webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(pressure.get(), kMemoryLimitMb);
    webkit_memory_pressure_settings_set_poll_interval(pressure.get(), kPollSeconds);
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new_ephemeral());
    GObjectPtr<WebKitWebContext> context(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                        "memory-pressure-settings", pressure.get(), nullptr)));
    return context;
}

}  // namespace telmor::platform
