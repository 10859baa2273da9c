#pragma once

#include <functional>
#include <string>

namespace telmor::app {

// Where the log database reports its own trouble: never as log events (they would feed back
// into the database), but as plain lines, each beginning "[desktop-log] ".
using ErrorSink = std::function<void(const std::string& line)>;

// Writes the line to standard error.
void print_to_stderr(const std::string& line);

}  // namespace telmor::app
