#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ui/element.hpp"
#include "ui/host.hpp"
#include "ui/page.hpp"
#include "ui/reactive/runtime.hpp"
#include "ui/scope.hpp"

namespace telmor::ui {

class ComponentInstance;
namespace detail {
struct VNode;
}

// Shows an element tree in a host: mounts it, re-renders only the components whose signals
// changed, diffs their output against what is shown and sends the host one batch of mutations
// per flush. Delivers the host's events to the listeners, bubbling from the target upwards.
// UI thread only; lives as long as the tree is shown.
class Renderer final : private detail::CommitTarget {
  public:
    // Mounts `root` into the host's root container, commits the first batch and runs the first
    // effects before returning.
    // `on_error` receives render failures (see set_error_handler), the first render's included.
    Renderer(Host& host, Element root, std::function<void(const std::string&)> on_error = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    EventOutcome dispatch(const DomEvent& event);

    // Render failures (a throwing component, a missing context) are logged and passed here;
    // the failing component keeps what it showed before (nothing on its first render).
    void set_error_handler(std::function<void(const std::string&)> handler);

    // Told the name of every component as it renders (diagnostics and tests: which parts of the
    // tree a change reaches).
    void set_render_observer(std::function<void(const std::string& component)> observer);
    void report_render(const ComponentInstance& instance);

    std::weak_ptr<detail::HostLink> link() const { return link_; }
    size_t mounted_elements() const { return elements_.size(); }

    // Used by the flush and by component instances.
    void commit() override;
    void rerender(ComponentInstance& instance);
    void report_error(const std::string& message);

  private:
    struct Ctx {
        NodeId parent_dom;
        Scope* owner;
        std::uint32_t depth;
    };

    void emit(OpCode op, NodeId node, std::string name = {}, std::string value = {});
    void mount(detail::VNode& n, detail::VNode* parent, std::uint32_t index, const Ctx& ctx,
               NodeId before);
    void mount_element(detail::VNode& n, const Ctx& ctx, NodeId before);
    void mount_component(detail::VNode& n, const Ctx& ctx, NodeId before);
    void unmount(detail::VNode& n, bool remove_from_page);
    void patch(detail::VNode& old, detail::VNode& next, const Ctx& ctx);
    void patch_element(detail::VNode& old, detail::VNode& next, const Ctx& ctx);
    void patch_pairs(std::vector<std::pair<std::string, std::string>>& shown,
                     std::vector<std::pair<std::string, std::string>> next, NodeId id, OpCode set,
                     OpCode remove);
    void patch_listeners(detail::VNode& old, detail::VNode& next);
    void replace(std::unique_ptr<detail::VNode>& slot, std::unique_ptr<detail::VNode> next,
                 const Ctx& ctx);
    void reconcile(detail::VNode& parent, std::vector<std::unique_ptr<detail::VNode>>& next,
                   const Ctx& ctx, NodeId end_before);
    void move_before(detail::VNode& n, NodeId parent_dom, NodeId before);
    NodeId parent_dom_of(const detail::VNode& n) const;

    Host& host_;
    std::shared_ptr<detail::HostLink> link_;
    std::unique_ptr<Scope> root_scope_;
    std::unique_ptr<detail::VNode> top_;
    std::unordered_map<NodeId, detail::VNode*> elements_;
    NodeId next_id_ = 1;
    MutationBatch pending_;
    std::vector<HeadElement> pending_heads_;
    struct MountedCallback {
        NodeId id;
        ScopeHandle owner;
        std::function<void(ElementHandle)> fn;
    };
    std::vector<MountedCallback> pending_mounted_;
    std::function<void(const std::string&)> error_handler_;
    std::function<void(const std::string&)> render_observer_;
};

}  // namespace telmor::ui
