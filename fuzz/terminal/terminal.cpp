// Shell output through the emulator's filter, the emulator, its snapshot and the HTML. Input: a
// size byte pair, a split byte, then the output. Checks: the filter gives the same bytes however
// the output is split into reads, filtering what it let through changes nothing, the snapshot
// matches the screen's size with the cursor on it, and the HTML has the fixed grid of lines.
// (What the filter lets through holds no REP, so filtering it again changes nothing.)
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/check.hpp"
#include "support/input.hpp"
#include "terminal/emulator_input_filter.hpp"
#include "terminal/screen_emulator.hpp"
#include "terminal/screen_html.hpp"

using namespace telmor;
using namespace telmor::terminal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    // Small screens are where the emulator is weakest: sizes from 0 (raised) to 33.
    const auto rows = static_cast<std::uint16_t>(input.byte() % 34);
    const auto cols = static_cast<std::uint16_t>(input.byte() % 34);
    const std::size_t split = 1 + input.byte() % 16;
    const std::string_view output = input.rest();

    const std::uint16_t width = std::max(cols, min_screen_cols);
    std::string whole;
    EmulatorInputFilter{width}.filter(output, whole);
    std::string pieces;
    EmulatorInputFilter by_pieces{width};
    for (std::size_t at = 0; at < output.size(); at += split)
        by_pieces.filter(output.substr(at, split), pieces);
    FUZZ_CHECK(pieces == whole);
    std::string twice;
    EmulatorInputFilter{width}.filter(whole, twice);
    FUZZ_CHECK(twice == whole);

    ScreenEmulator emulator(rows, cols);
    for (std::size_t at = 0; at < output.size(); at += split)
        emulator.feed(output.substr(at, split));
    const ScreenSnapshot screen = emulator.snapshot();
    FUZZ_CHECK(screen.rows == std::max(rows, min_screen_rows));
    FUZZ_CHECK(screen.cols == std::max(cols, min_screen_cols));
    FUZZ_CHECK(screen.cells.size() == static_cast<std::size_t>(screen.rows * screen.cols));
    FUZZ_CHECK(screen.cursor_row >= 0 && screen.cursor_row < screen.rows);
    FUZZ_CHECK(screen.cursor_col >= 0 && screen.cursor_col <= screen.cols);
    const std::string html = render_screen(screen);
    FUZZ_CHECK(std::count(html.begin(), html.end(), '\n') == html_rows);
    return 0;
}
