#pragma once

#include <string>

#include "base/json.hpp"
#include "ui/host.hpp"

namespace telmor::ui {

// True when the detail's modifiers include the platform's primary shortcut modifier (Control
// here, Command on Apple systems). Views ask this instead of naming a key.
bool primary_modifier(const Json& detail);

// The event handed to a listener while it bubbles from the target up through its ancestors.
class Event {
  public:
    Event(const DomEvent& dom, NodeId current_target) : dom_(&dom), current_(current_target) {}

    const std::string& type() const { return dom_->type; }
    NodeId target() const { return dom_->target; }
    NodeId current_target() const { return current_; }
    const Json& detail() const { return dom_->detail; }

    // Keys.
    std::string key() const { return text("key"); }
    std::string code() const { return text("code"); }
    bool ctrl() const { return flag("ctrl"); }
    bool shift() const { return flag("shift"); }
    bool alt() const { return flag("alt"); }
    bool meta() const { return flag("meta"); }
    bool primary() const { return primary_modifier(dom_->detail); }
    bool repeat() const { return flag("repeat"); }
    bool is_composing() const { return flag("is_composing"); }

    // Inputs: the target's state after the change.
    std::string value() const { return text("value"); }
    bool checked() const { return flag("checked"); }

    // Mouse and scroll.
    int button() const { return static_cast<int>(number("button")); }
    double client_x() const { return number("client_x"); }
    double client_y() const { return number("client_y"); }
    double scroll_top() const { return number("scroll_top"); }
    double scroll_left() const { return number("scroll_left"); }
    double scroll_height() const { return number("scroll_height"); }
    double client_height() const { return number("client_height"); }
    double client_width() const { return number("client_width"); }

    void prevent_default() { outcome_.prevent_default = true; }
    void stop_propagation() { outcome_.stop_propagation = true; }
    bool propagation_stopped() const { return outcome_.stop_propagation; }
    const EventOutcome& outcome() const { return outcome_; }

    void set_current_target(NodeId id) { current_ = id; }

  private:
    std::string text(const char* name) const;
    bool flag(const char* name) const;
    double number(const char* name) const;

    const DomEvent* dom_;
    NodeId current_;
    EventOutcome outcome_;
};

// Event types that the page does not bubble; their listeners fire on the target only.
bool event_bubbles(const std::string& type);

}  // namespace telmor::ui
