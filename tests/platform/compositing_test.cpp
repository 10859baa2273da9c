/*
 * Tests how the host chooses compositing from the GL renderer string. `compositing_for` must
 * choose Avoid for software renderers (llvmpipe, softpipe, swrast, software rasterizer,
 * SwiftShader, matched regardless of case), for a missing renderer and for an empty one, and Keep
 * for hardware or virtualized host GPUs. `paints_with_processor` must be true only when
 * compositing is kept and the renderer is software or absent.
 */
#include "platform/compositing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace telmor::platform {
namespace {

TEST(CompositingFor, AvoidsItWhereGlIsDrawnInSoftware) {
    struct Case {
        std::optional<std::string_view> renderer;
        Compositing expected;
    };
    // "virgl (Mesa ...)" must be kept even though it names Mesa, so a Mesa name alone does not
    // mark software; "LLVMPIPE" in capitals must still be avoided.
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", Compositing::Avoid},
        {"LLVMPIPE (LLVM 19.1.7, 128 bits)", Compositing::Avoid},
        {"softpipe", Compositing::Avoid},
        {"Mesa DRI swrast", Compositing::Avoid},
        {"Software Rasterizer", Compositing::Avoid},
        {"Google SwiftShader", Compositing::Avoid},
        {std::nullopt, Compositing::Avoid},  // no GL display
        {"", Compositing::Avoid},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", Compositing::Keep},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.7, DRM 3.49)", Compositing::Keep},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", Compositing::Keep},
        {"virgl (Mesa Intel(R) Xe Graphics)", Compositing::Keep},  // a host GPU through the VM
    };
    for (const auto& c : cases) {
        // A missing renderer prints as "(none)" in the failure message.
        EXPECT_EQ(compositing_for(c.renderer), c.expected) << c.renderer.value_or("(none)");
    }
}

// Composited on software GL (a window under test), WebKit paints with the processor; everywhere
// else it chooses itself.
TEST(PaintsWithProcessor, WhereCompositingIsKeptOnSoftwareGl) {
    struct Case {
        Compositing compositing;
        std::optional<std::string_view> renderer;
        bool expected;
    };
    // With compositing kept, a missing renderer counts as software (true), while named hardware
    // renderers give false; with compositing avoided every case is false.
    const Case cases[] = {
        {Compositing::Keep, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {Compositing::Keep, "Google SwiftShader", true},
        {Compositing::Keep, std::nullopt, true},
        {Compositing::Keep, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {Compositing::Keep, "NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        // Without compositing WebKit paints with the processor anyway.
        {Compositing::Avoid, "llvmpipe (LLVM 15.0.6, 256 bits)", false},
        {Compositing::Avoid, std::nullopt, false},
    };
    for (const auto& c : cases) {
        // The message names both the renderer and whether compositing was kept, so a failing row
        // can be identified.
        EXPECT_EQ(paints_with_processor(c.compositing, c.renderer), c.expected)
            << c.renderer.value_or("(none)")
            << (c.compositing == Compositing::Keep ? " kept" : " avoided");
    }
}

}  // namespace
}  // namespace telmor::platform
