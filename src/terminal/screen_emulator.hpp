#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "terminal/screen.hpp"

namespace telmor::terminal {

// The smallest screen the emulator (libvterm) handles safely: narrower ones dereference NULL
// when a double-width character arrives. Smaller sizes are raised to these.
inline constexpr std::uint16_t min_screen_rows = 2;
inline constexpr std::uint16_t min_screen_cols = 2;

// A terminal screen that interprets a shell's output (UTF-8, escape sequences, the alternate
// screen of full-screen programs). Lines scrolled off the top are dropped: there is no
// scroll-back. Answers the terminal would send back (status reports) are discarded. The output
// passes an EmulatorInputFilter first, so no sequence reaches the emulator that it cannot
// survive.
class ScreenEmulator {
  public:
    // At least min_screen_rows x min_screen_cols, whatever is asked.
    ScreenEmulator(std::uint16_t rows, std::uint16_t cols);
    ~ScreenEmulator();
    ScreenEmulator(const ScreenEmulator&) = delete;
    ScreenEmulator& operator=(const ScreenEmulator&) = delete;

    void feed(std::string_view bytes);

    // Copies the shown screen into `out`, reusing its storage.
    void snapshot_into(ScreenSnapshot& out) const;
    ScreenSnapshot snapshot() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace telmor::terminal
