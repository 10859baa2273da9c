#pragma once

#include <optional>
#include <string>

namespace telmor::terminal {

// One key press as the web view reports it: `key` is the character text of a printable key
// (Shift already applied) or the name of any other key ("Enter", "ArrowUp", "F1").
struct KeyPress {
    std::string key;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool meta = false;
};

// The bytes a terminal sends for the key, or nothing when the key means nothing to a shell
// (the web view then keeps its default handling). Shift and Meta are not looked at.
std::optional<std::string> key_to_pty_bytes(const KeyPress& key);

}  // namespace telmor::terminal
