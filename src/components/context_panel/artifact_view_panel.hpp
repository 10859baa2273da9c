#pragma once

#include <optional>
#include <string>

#include "base/json.hpp"
#include "ui/element.hpp"

// The view of a record tab: loads one product record of the agent by kind and id and shows it
// with render_artifact under a header naming both.
namespace telmor::components {

struct ArtifactViewPanelProps {
    std::string kind;  // "issue", "document", "problem" or "feature"
    std::string id;
    friend bool operator==(const ArtifactViewPanelProps&, const ArtifactViewPanelProps&) = default;
};

ui::Element ArtifactViewPanel(const ArtifactViewPanelProps& props);

// The show action and its parameters for a kind; none for a kind the agent has no record of.
struct RecordRequest {
    std::string action;
    Json params;
    friend bool operator==(const RecordRequest&, const RecordRequest&) = default;
};
std::optional<RecordRequest> record_request(const std::string& kind, const std::string& id);

}  // namespace telmor::components
