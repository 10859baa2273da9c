#include "platform/page_environment.hpp"

#include <glib.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation.hpp"
#include "platform/compositing.hpp"
#include "platform/gl_renderer.hpp"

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

std::vector<EnvironmentVariable> page_environment(bool automation,
                                                  std::optional<std::string_view> gl_renderer) {
    std::vector<EnvironmentVariable> variables{kWholeHeapCollection};
    // Only a window driven by tests keeps compositing whatever the GL.
    if (automation && paints_with_processor(Compositing::Keep, gl_renderer))
        variables.push_back(kProcessorPainting);
    return variables;
}

}  // namespace

void prepare_page_environment() {
    static std::once_flag prepared;
    std::call_once(prepared, [] {
        const bool automation = automation_requested();
        const std::optional<std::string> renderer =
            automation ? query_gl_renderer() : std::optional<std::string>();
        for (const EnvironmentVariable& variable : page_environment(automation, renderer))
            g_setenv(variable.name, variable.value, FALSE);
    });
}

}  // namespace telmor::platform
