#pragma once

#include <optional>

#include "terminal/pty_writer.hpp"
#include "ui/event.hpp"

namespace telmor::terminal {

// A key-down handler's work for a shell view: a key with a terminal meaning is written to the
// shell and its default handling prevented, and the answer is what became of it; any other key
// is left to the web view (nothing).
std::optional<platform::InputWrite> send_key(ui::Event& event, const PtyWriter& writer);

}  // namespace telmor::terminal
