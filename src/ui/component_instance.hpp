#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ui/element.hpp"
#include "ui/reactive/runtime.hpp"
#include "ui/scope.hpp"

namespace telmor::ui {

namespace detail {
struct VNode;
}

// A mounted component: the scope of its hooks and the observer of what its render reads.
class ComponentInstance final : public Scope, public detail::Observer {
  public:
    ComponentInstance(Scope* parent, Renderer& renderer, detail::VNode& node, std::uint32_t depth);
    ~ComponentInstance() override;

    // Renders with this instance as the current scope and observer. None when the render
    // threw; the renderer reports it and keeps what was shown.
    std::optional<Element> render();

    void run() override;
    std::uint32_t depth() const override { return depth_; }
    std::string debug_name() const override;
    detail::VNode& node() const { return node_; }

  private:
    Renderer& renderer_;
    detail::VNode& node_;
    std::uint32_t depth_;
};

}  // namespace telmor::ui
