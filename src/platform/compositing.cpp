/*
 * Classifies the GL renderer string. No string, an empty one or a name of a software rasteriser
 * means Avoid, and anything else means Keep. paints_with_processor flags the case where
 * compositing is kept anyway on software GL.
 */
#include "platform/compositing.hpp"

#include <array>

#include "base/ascii_case.hpp"

namespace telmor::platform {
namespace {

// The names software rasterisers give themselves in the GL renderer string.
constexpr std::array<std::string_view, 5> kSoftwareRenderers = {
    "llvmpipe", "softpipe", "swrast", "software rasterizer", "swiftshader"};

}  // namespace

Compositing compositing_for(std::optional<std::string_view> gl_renderer) {
    if (!gl_renderer || gl_renderer->empty())
        return Compositing::Avoid;
    for (std::string_view name : kSoftwareRenderers) {
        // A substring match ignoring case, so any renderer string containing "LLVMpipe" gives
        // Avoid.
        if (contains_ignoring_case(*gl_renderer, name))
            return Compositing::Avoid;
    }
    return Compositing::Keep;
}

bool paints_with_processor(Compositing compositing, std::optional<std::string_view> gl_renderer) {
    // True only when Keep was chosen while the renderer itself calls for Avoid: for example Keep
    // with no GL renderer at all gives true.
    return compositing == Compositing::Keep && compositing_for(gl_renderer) == Compositing::Avoid;
}

}  // namespace telmor::platform
