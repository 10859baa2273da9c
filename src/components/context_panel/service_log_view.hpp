#pragma once

#include <chrono>
#include <string>

#include "ui/element.hpp"

// The live tail of one service's log: a query every two seconds, level buttons, a search field
// and match counts. The agent's own service ("telmor") also shows the client's own events, as the
// agent reports them, merged newest first.
namespace telmor::components {

struct ServiceLogViewProps {
    std::string name;
    friend bool operator==(const ServiceLogViewProps&, const ServiceLogViewProps&) = default;
};

ui::Element ServiceLogView(const ServiceLogViewProps& props);

// Provided above the view to replace its refresh pause (tests); without it the view waits two
// seconds.
struct ServiceLogSettings {
    std::chrono::milliseconds refresh_pause{2000};
};

}  // namespace telmor::components
