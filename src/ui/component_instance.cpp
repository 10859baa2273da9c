/*
 * A mounted component that renders its spec with itself installed as both the current hook scope
 * and the tracking observer. render clears the dirty flag and restarts the run and hook
 * bookkeeping before it calls the spec. run, the observer entry point, hands the instance back to
 * the renderer to re-render.
 */
#include "ui/component_instance.hpp"

#include "ui/renderer.hpp"
#include "ui/vnode.hpp"

namespace telmor::ui {

ComponentInstance::ComponentInstance(Scope* parent, Renderer& renderer, detail::VNode& node,
                                     std::uint32_t depth)
    : Scope(parent, &renderer),
      Observer(Kind::Render),
      renderer_(renderer),
      node_(node),
      depth_(depth) {}

ComponentInstance::~ComponentInstance() {
    teardown();
}

std::optional<Element> ComponentInstance::render() {
    clear_dirty();
    begin_run();
    begin_hooks();
    detail::CurrentScope scope(this);
    detail::TrackingScope tracking(this);
    renderer_.report_render(*this);
    try {
        Element out = node_.spec->render();
        end_hooks();
        return out;
    } catch (const std::exception& e) {
        renderer_.report_error(debug_name() + ": " + e.what());
        return std::nullopt;
    }
}

void ComponentInstance::run() {
    renderer_.rerender(*this);
}

std::string ComponentInstance::debug_name() const {
    return node_.spec->name();
}

}  // namespace telmor::ui
