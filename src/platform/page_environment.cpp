#include "platform/page_environment.hpp"

#include <glib.h>

#include <mutex>

namespace telmor::platform {
namespace {

// A variable the web process reads from the environment it inherits.
struct EnvironmentVariable {
    const char* name;
    const char* value;
};

// The page's script engine collects its heap in two generations by default. A scroll through a
// long timeline makes and drops item elements for every frame; their script wrappers outlive a
// young collection or two and end up in the old generation, dead, holding their elements, until
// a full collection, which the engine starts only when more is made. When the scroll stopped
// between two full collections, the web process kept 100-230 MB it no longer needed for as long
// as the page stayed still (the timeline memory figures: a minute and more), in 5 runs of 13.
// The page's live heap is a few MB, so collecting it whole is cheap (the streaming and typing
// figures showed no difference).
constexpr EnvironmentVariable kWholeHeapCollection{"JSC_useGenerationalGC", "false"};

// WebKit's switch for painting tiles with the processor (see paints_with_processor).
constexpr EnvironmentVariable kProcessorPainting{"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1"};

}  // namespace

void set_page_environment(bool processor_painting) {
    static std::once_flag set;
    std::call_once(set, [processor_painting] {
        g_setenv(kWholeHeapCollection.name, kWholeHeapCollection.value, FALSE);
        if (processor_painting)
            g_setenv(kProcessorPainting.name, kProcessorPainting.value, FALSE);
    });
}

}  // namespace telmor::platform
