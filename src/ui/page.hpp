#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/task.hpp"
#include "ui/host.hpp"

namespace telmor::ui {

namespace detail {
// Shared between a renderer and the handles it gave out; cleared when the renderer goes, so a
// handle that outlives it answers a failure instead of touching a dead host.
struct HostLink {
    Host* host = nullptr;
};
// Starts a host call and awaits its answer on the UI executor. A cancelled task is torn down
// without resuming, whenever the host answers.
rt::Task<ScriptResult> await_host(std::weak_ptr<HostLink> link,
                                  std::function<void(Host&, ResultCallback)> start);
}  // namespace detail

// An element's geometry as one Measure call reports it.
struct ElementGeometry {
    double x = 0, y = 0, width = 0, height = 0;
    double scroll_top = 0, scroll_left = 0, scroll_width = 0, scroll_height = 0;
    double client_width = 0, client_height = 0;
    // None when the answer is not an object of numbers.
    static std::optional<ElementGeometry> from_json(const Json& json);
};

// A mounted element, handed out by Element::on_mounted. Copyable; every call is asynchronous
// and may fail (the element or the page is gone).
class ElementHandle {
  public:
    ElementHandle() = default;
    ElementHandle(std::weak_ptr<detail::HostLink> link, NodeId id)
        : link_(std::move(link)), id_(id) {}

    NodeId id() const { return id_; }
    rt::Task<ScriptResult> scroll_into_view(bool smooth) const;
    rt::Task<ScriptResult> scroll_to(double top, double left, bool smooth) const;
    rt::Task<ScriptResult> focus() const;
    rt::Task<ScriptResult> measure() const;

    friend bool operator==(const ElementHandle& a, const ElementHandle& b) {
        return a.id_ == b.id_ && !a.link_.owner_before(b.link_) && !b.link_.owner_before(a.link_);
    }

  private:
    rt::Task<ScriptResult> call(ElementOp op, Json args) const;

    std::weak_ptr<detail::HostLink> link_;
    NodeId id_ = 0;
};

// The page the tree is shown in: scripts and the native window around it.
class Page {
  public:
    Page() = default;
    explicit Page(std::weak_ptr<detail::HostLink> link) : link_(std::move(link)) {}

    // Runs `script` in the page (as a function body; `return` gives the value).
    rt::Task<ScriptResult> eval(std::string script) const;
    void start_window_drag() const;
    void toggle_maximized() const;
    // The chosen files' paths in order; nothing when the user cancelled or the page is gone.
    rt::Task<std::optional<std::vector<std::string>>> choose_files(std::string title,
                                                                   bool several) const;

  private:
    std::weak_ptr<detail::HostLink> link_;
};

// The page of the running component (render, effect or event handler).
Page use_page();

}  // namespace telmor::ui
