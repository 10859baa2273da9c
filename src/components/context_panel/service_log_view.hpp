#pragma once

#include <chrono>
#include <string>

#include "components/context_panel/client_log/client_log_reader.hpp"
#include "ui/element.hpp"

// The live tail of one service's log: a query every two seconds, level buttons, a search field
// and match counts. The agent's own service ("telmor") also shows the client's own events, read
// from the client's log database, merged newest first.
namespace telmor::components {

struct ServiceLogViewProps {
    std::string name;
    friend bool operator==(const ServiceLogViewProps&, const ServiceLogViewProps&) = default;
};

ui::Element ServiceLogView(const ServiceLogViewProps& props);

// Provided above the view to replace its refresh pause and how it reads the client's log
// database (tests); without it the view waits two seconds and reads the real database.
struct ServiceLogSettings {
    std::chrono::milliseconds refresh_pause{2000};
    ClientLogReader read_client_log;
};

}  // namespace telmor::components
