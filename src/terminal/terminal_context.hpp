#pragma once

#include <string>

#include "terminal/pty_writer.hpp"
#include "ui/signal.hpp"

namespace telmor::terminal {

// The terminal page's shared state; the signals live as long as the scope that provided them.
struct TerminalContext {
    ui::Signal<std::string> output;  // the screen as HTML, or the error line
    ui::Signal<bool> running;        // false once the shell could not start or has ended
    ui::Signal<PtyWriter> writer;    // the shell's input

    friend bool operator==(const TerminalContext&, const TerminalContext&) = default;
};

// Hooks of the component that hosts the terminal (the main layout), at a fixed place in its
// render: creates the context, provides it below, and after the first render starts a shell of
// 50 × 160 in the current directory, owned by that component.
void provide_terminal();

}  // namespace telmor::terminal
