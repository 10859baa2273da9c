#pragma once

#include "pages/terminal/pty_writer.hpp"
#include "ui/event.hpp"

namespace telmor::terminal {

// A key-down handler's work for a shell view: a key with a terminal meaning is written to the
// shell (dropped while the slot is empty) and its default handling prevented; any other key
// is left to the web view.
void send_key(ui::Event& event, const PtyWriter& writer);

}  // namespace telmor::terminal
