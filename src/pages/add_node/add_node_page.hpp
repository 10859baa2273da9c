#pragma once

#include <cstdint>
#include <string>

#include "ui/element.hpp"

namespace telmor::pages {

// The overlay page that pairs a new node with the account: install, pair with a one-time code,
// verify, done. Needs the AppContext above it.
ui::Element AddNodePage();

namespace add_node {
// One step indicator: "✓" when complete, else the number.
ui::Element render_step_dot(std::uint8_t number, const char* label, bool active, bool complete);
// The command in a code block with a button that copies it.
ui::Element render_copyable_command(std::string command);
}  // namespace add_node

}  // namespace telmor::pages
