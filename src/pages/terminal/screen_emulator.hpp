#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pages/terminal/screen.hpp"

namespace telmor::terminal {

// A terminal screen that interprets a shell's output (UTF-8, escape sequences, the alternate
// screen of full-screen programs). Lines scrolled off the top are dropped: there is no
// scroll-back. Answers the terminal would send back (status reports) are discarded.
class ScreenEmulator {
  public:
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
