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

// The page's script engine collects its heap in two generations by default. A scroll through a
// long timeline makes and drops item elements for every frame; their script wrappers outlive a
// young collection or two and end up in the old generation, dead, holding their elements, until
// a full collection, which the engine starts only when more is made. When the scroll stopped
// between two full collections, the web process kept 100-230 MB it no longer needed for as long
// as the page stayed still (the timeline memory figures: a minute and more), in 5 runs of 13.
// The page's live heap is a few MB, so collecting it whole is cheap (the streaming and typing
// figures showed no difference). The web process reads this from the environment it inherits; a
// value already set is left alone.
constexpr const char* kGenerationalCollectionVariable = "JSC_useGenerationalGC";

struct PressureSettingsFree {
    void operator()(WebKitMemoryPressureSettings* settings) const {
        webkit_memory_pressure_settings_free(settings);
    }
};

}  // namespace

GObjectPtr<WebKitWebContext> new_page_context() {
    // Before the context can start a web process. Other threads may read the environment
    // meanwhile: glibc keeps the old table valid when it adds a variable.
    g_setenv(kGenerationalCollectionVariable, "false", FALSE);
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
