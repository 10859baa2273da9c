#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ui/host.hpp"

// Builds a page on a host by hand and dispatches its events the way the component tree does:
// from the delivered node up through its ancestors, stopping where a handler says so.
namespace telmor::demo {

using Handler = std::function<ui::EventOutcome(const ui::DomEvent&)>;
using Attributes = std::vector<std::pair<std::string, std::string>>;

class DemoDom {
  public:
    explicit DemoDom(ui::Host& host);

    ui::NodeId element(const std::string& tag, ui::NodeId parent,
                       const Attributes& attributes = {});
    // A text node under `parent`; its id changes the text later.
    ui::NodeId text(ui::NodeId parent, const std::string& value);
    void set_text(ui::NodeId text_node, const std::string& value);
    void set_property(ui::NodeId node, const std::string& name, const std::string& value);
    void set_inner_html(ui::NodeId node, const std::string& html);
    void move_to_end(ui::NodeId parent, ui::NodeId child);
    void on(ui::NodeId node, const std::string& type, Handler handler);

    // Sends what was built since the last flush as one batch.
    void flush();
    ui::MutationBatch take_batch() { return std::exchange(batch_, {}); }
    ui::Host& host() { return host_; }

  private:
    ui::EventOutcome dispatch(const ui::DomEvent& event);

    ui::Host& host_;
    ui::NodeId next_id_ = 1;
    ui::MutationBatch batch_;
    std::map<ui::NodeId, ui::NodeId> parents_;
    std::map<std::pair<ui::NodeId, std::string>, Handler> handlers_;
};

}  // namespace telmor::demo
