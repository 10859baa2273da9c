/*
 * Turns a tree of VNodes into host mutations and keeps the two in step. mount walks a new subtree,
 * takes ids from next_id_ and queues create, set and insert ops in pending_; unmount queues
 * removals and drops elements from elements_. A component re-render patches its single child in
 * place when same_type holds and replaces it otherwise; patch recurses, and reconcile diffs child
 * lists by key or by position. Nothing reaches the host until commit, which sends head elements,
 * then the batch, then runs on-mounted callbacks. dispatch looks targets up in elements_ and walks
 * parent links to run listeners.
 */
#include "ui/renderer.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "base/log/logger.hpp"
#include "ui/component_instance.hpp"
#include "ui/lis.hpp"
#include "ui/reactive/runtime.hpp"
#include "ui/vnode.hpp"

namespace telmor::ui {

using detail::VKind;
using detail::VNode;

namespace {

// Owner scope for the top of the tree: it has no parent scope and is bound to the renderer.
// Calling teardown in its own destructor runs it while RootScope is still whole; the base
// destructor's later call then returns at once because of torn_down_.
class RootScope final : public Scope {
  public:
    explicit RootScope(Renderer* renderer) : Scope(nullptr, renderer) {}
    ~RootScope() override { teardown(); }
    std::string debug_name() const override { return "the root of the tree"; }
};

// Decides whether a mounted node can be patched into the new one instead of replaced. Kind and
// keyedness must agree, and keys must match when keyed. Elements must share a tag (held in text),
// components must be the same component per their spec, and head nodes must share head kind and
// text; Text, Fragment and Empty nodes of equal kind always match.
bool same_type(const VNode& a, const VNode& b) {
    if (a.kind != b.kind || a.keyed != b.keyed || (a.keyed && a.key != b.key))
        return false;
    switch (a.kind) {
        case VKind::Element:
            return a.text == b.text;
        case VKind::Component:
            return a.spec->same_component(*b.spec);
        case VKind::Head:
            return a.head_kind == b.head_kind && a.text == b.text;
        default:
            return true;
    }
}

// The first page node a subtree puts into its parent element, found depth first. It is 0 when the
// subtree shows nothing (Empty, Head, or components and fragments whose children show nothing).
// Callers use it as the insert-before anchor.
NodeId first_dom(const VNode& n) {
    switch (n.kind) {
        case VKind::Element:
        case VKind::Text:
            return n.dom;
        case VKind::Component:
        case VKind::Fragment:
            for (const auto& c : n.children) {
                if (auto d = first_dom(*c))
                    return d;
            }
            return 0;
        default:
            return 0;
    }
}

// The page node that follows `n` (0: `n` ends its parent element). Relies on the mounted
// tree's parent links and indexes, which are those of the page's current order.
NodeId dom_after(const VNode& n) {
    // Climbs through fragments and components, which have no page node, and checks the later
    // siblings at each level; reaching an element parent means nothing follows inside it.
    for (const VNode* cur = &n; cur->parent != nullptr; cur = cur->parent) {
        const auto& siblings = cur->parent->children;
        for (size_t i = cur->index + 1; i < siblings.size(); ++i) {
            if (auto d = first_dom(*siblings[i]))
                return d;
        }
        if (cur->parent->kind == VKind::Element)
            return 0;
    }
    // The top was reached without a later node, so the caller inserts at the end.
    return 0;
}

// Gathers, in order, every page node that a subtree places directly in its parent element, so a
// fragment or component can be moved as several nodes. Children of elements are not collected
// because they travel with their element.
void collect_top_doms(const VNode& n, std::vector<NodeId>& out) {
    switch (n.kind) {
        case VKind::Element:
        case VKind::Text:
            out.push_back(n.dom);
            break;
        case VKind::Component:
        case VKind::Fragment:
            for (const auto& c : n.children)
                collect_top_doms(*c, out);
            break;
        default:
            break;
    }
}

// Used by patch_listeners to tell whether the other render already has a handler of this type.
bool has_listener(const detail::ElementData& d, const std::string& type) {
    return std::any_of(d.listeners.begin(), d.listeners.end(),
                       [&](const detail::Listener& l) { return l.type == type; });
}

// The page holds one listener per event type, however many handlers the element has.
bool first_of_its_type(const std::vector<detail::Listener>& listeners, size_t i) {
    // True when no earlier entry has the same type; e.g. for click, input, click, index 2 gives
    // false.
    const auto& type = listeners[i].type;
    return std::none_of(listeners.begin(), listeners.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const detail::Listener& l) { return l.type == type; });
}

// Linear search over name/value pairs; returns the first match's value, or nullptr when the name
// is absent.
const std::string* find_value(const detail::NameValues& pairs, const std::string& name) {
    for (const auto& [n, v] : pairs) {
        if (n == name)
            return &v;
    }
    return nullptr;
}

}  // namespace

Renderer::Renderer(Host& host, Element root, std::function<void(const std::string&)> on_error)
    : host_(host),
      link_(std::make_shared<detail::HostLink>(detail::HostLink{&host})),
      root_scope_(std::make_unique<RootScope>(this)),
      error_handler_(std::move(on_error)) {
    detail::Runtime::get().add_renderer(this);
    // Host events go to dispatch; the destructor clears this sink before it tears the tree down.
    host_.set_event_sink([this](const DomEvent& event) { return dispatch(event); });
    // A fragment wraps the root element so the root has a parent VNode, like any other child that
    // gets patched or replaced.
    top_ = std::make_unique<VNode>(VKind::Fragment);
    top_->children.push_back(root.release());
    // Depth 0, the root scope as owner and anchor 0; this queues the whole first batch in
    // pending_.
    mount(*top_, nullptr, 0, Ctx{kRootNode, root_scope_.get(), 0}, 0);
    detail::Runtime::get().flush();
    // Made during a flush (by an effect, say), the flush above returned at once; the next one
    // commits.
    if (!pending_.empty() || !pending_heads_.empty() || !pending_mounted_.empty())
        detail::Runtime::get().request_flush();
}

Renderer::~Renderer() {
    // Events stop first, so no handler runs against a tree that is being taken apart.
    host_.set_event_sink(nullptr);
    // Removal is requested, so Remove ops are queued for the top-level page nodes, and every
    // component instance is reset.
    unmount(*top_, true);
    top_.reset();
    // The root scope goes after the tree, whose component instances were created with it as their
    // parent.
    root_scope_.reset();
    // Removals queued by unmount are sent directly here, not through commit.
    if (!pending_.empty())
        host_.apply(pending_);
    // Clearing the shared link tells the holders of link() and of the ElementHandles made in
    // commit, and also dispatch's loop, that the host is gone.
    link_->host = nullptr;
    detail::Runtime::get().remove_renderer(this);
}

void Renderer::set_error_handler(std::function<void(const std::string&)> handler) {
    error_handler_ = std::move(handler);
}

void Renderer::report_error(const std::string& message) {
    LOG_ERROR("telmor::ui", "Component render failed", ::telmor::log::field("error", message));
    if (error_handler_)
        error_handler_(message);
}

// Queues one mutation with the third and fourth fields zero; only InsertBefore, which is pushed
// directly, fills them with a child and an anchor.
void Renderer::emit(OpCode op, NodeId node, std::string name, std::string value) {
    pending_.ops.push_back(Mutation{op, node, 0, 0, std::move(name), std::move(value)});
}

void Renderer::commit() {
    // Head elements go first, then the batch, then the mounted callbacks, so each callback runs
    // after its element's ops were applied.
    for (auto& head : pending_heads_)
        host_.add_head_element(std::move(head));
    pending_heads_.clear();
    if (!pending_.empty()) {
        MutationBatch batch;
        // Swapping leaves pending_ empty while apply runs.
        std::swap(batch, pending_);
        host_.apply(batch);
    }
    // Moved out before running, so callbacks that cause more mounts queue them for a later commit
    // instead of extending this loop.
    auto mounted = std::move(pending_mounted_);
    pending_mounted_.clear();
    for (auto& m : mounted) {
        Scope* owner = m.owner.get();
        // Skips callbacks whose owner scope is gone or whose element was unmounted before this
        // commit.
        if (owner == nullptr || !elements_.contains(m.id))
            continue;
        // The callback runs with its owner as the current scope and with tracking suspended.
        detail::CurrentScope scope(owner);
        detail::UntrackedScope untracked;
        try {
            m.fn(ElementHandle(link_, m.id));
        } catch (const std::exception& e) {
            LOG_ERROR("telmor::ui", "Mounted callback failed",
                      ::telmor::log::field("error", e.what()));
        }
    }
}

// ---- mounting ---------------------------------------------------------------------------

void Renderer::mount(VNode& n, VNode* parent, std::uint32_t index, const Ctx& ctx, NodeId before) {
    // dom_after walks parent and index; the owner is the scope that events and callbacks on this
    // node run in.
    n.parent = parent;
    n.index = index;
    n.owner = ctx.owner;
    switch (n.kind) {
        case VKind::Element:
            mount_element(n, ctx, before);
            break;
        case VKind::Text:
            // Text nodes get an id but no elements_ entry, so dispatch never treats them as
            // targets.
            n.dom = next_id_++;
            emit(OpCode::CreateText, n.dom, {}, n.text);
            pending_.ops.push_back(
                Mutation{OpCode::InsertBefore, ctx.parent_dom, n.dom, before, {}, {}});
            break;
        case VKind::Component:
            mount_component(n, ctx, before);
            break;
        case VKind::Fragment:
            // Every fragment child is inserted before the same anchor, so the children end up in
            // order; e.g. A before X, then B before X, gives A B X.
            for (std::uint32_t i = 0; i < n.children.size(); ++i) {
                mount(*n.children[i], &n, i, ctx, before);
            }
            break;
        case VKind::Head:
            // Head nodes go to the host's head at commit; unmount ignores them, so they are never
            // removed.
            pending_heads_.push_back(HeadElement{n.head_kind, n.text});
            break;
        case VKind::Empty:
            break;
    }
}

void Renderer::mount_element(VNode& n, const Ctx& ctx, NodeId before) {
    n.dom = next_id_++;
    // Registered for event lookup in dispatch and for the still-mounted check in commit.
    elements_[n.dom] = &n;
    auto& d = *n.data;
    // The element's tag is held in text.
    emit(OpCode::CreateElement, n.dom, n.text);
    if (!d.classes.empty())
        emit(OpCode::SetAttribute, n.dom, "class", d.classes);
    for (const auto& [name, value] : d.attrs)
        emit(OpCode::SetAttribute, n.dom, name, value);
    for (const auto& [name, value] : d.styles)
        emit(OpCode::SetStyle, n.dom, name, value);
    if (d.value)
        emit(OpCode::SetProperty, n.dom, "value", *d.value);
    // checked is sent only when the render gives it, as the string true or false.
    if (d.checked)
        emit(OpCode::SetProperty, n.dom, "checked", *d.checked ? "true" : "false");
    for (size_t i = 0; i < d.listeners.size(); ++i) {
        const auto& type = d.listeners[i].type;
        bool first = first_of_its_type(d.listeners, i);
        if (first)
            emit(OpCode::Listen, n.dom, type);
    }
    // Raw HTML takes the place of the children, which are dropped without ever being mounted.
    if (d.inner_html) {
        emit(d.own_html ? OpCode::SetOwnHtml : OpCode::SetInnerHtml, n.dom, {}, *d.inner_html);
        n.children.clear();
    } else {
        // Children go into the element before it enters the page: one insertion into the page.
        const Ctx inner{n.dom, ctx.owner, ctx.depth};
        for (std::uint32_t i = 0; i < n.children.size(); ++i)
            mount(*n.children[i], &n, i, inner, 0);
    }
    // The finished element goes in with one InsertBefore under the caller's parent and anchor;
    // anchor 0 means the end of the parent.
    pending_.ops.push_back(Mutation{OpCode::InsertBefore, ctx.parent_dom, n.dom, before, {}, {}});
    if (d.on_mounted) {
        // Keeps a handle rather than the scope, so commit can tell whether the owner still exists;
        // moving the callback out and nulling it means it runs only once.
        pending_mounted_.push_back({n.dom, ctx.owner->handle(), std::move(d.on_mounted)});
        d.on_mounted = nullptr;
    }
}

void Renderer::mount_component(VNode& n, const Ctx& ctx, NodeId before) {
    // The instance is created under the current owner, one level deeper.
    n.instance = std::make_unique<ComponentInstance>(ctx.owner, *this, n, ctx.depth + 1);
    // A failed render yields no output, and the component then shows nothing().
    auto out = n.instance->render();
    // Children from the element tree are dropped; a component node keeps exactly one child, its
    // output, which rerender uses as children[0].
    n.children.clear();
    n.children.push_back(out ? out->release() : nothing().release());
    mount(*n.children[0], &n, 0, Ctx{ctx.parent_dom, n.instance.get(), ctx.depth + 1}, before);
}

void Renderer::unmount(VNode& n, bool remove_from_page) {
    switch (n.kind) {
        case VKind::Element:
            if (remove_from_page)
                emit(OpCode::Remove, n.dom);
            elements_.erase(n.dom);
            // The page forgets the ids below a removed node by itself.
            for (auto& c : n.children)
                unmount(*c, false);
            break;
        case VKind::Text:
            if (remove_from_page)
                emit(OpCode::Remove, n.dom);
            break;
        // The instance is destroyed only after its output is unmounted.
        case VKind::Component:
            for (auto& c : n.children)
                unmount(*c, remove_from_page);
            n.instance.reset();
            break;
        case VKind::Fragment:
            for (auto& c : n.children)
                unmount(*c, remove_from_page);
            break;
        default:
            break;
    }
}

// ---- re-rendering ------------------------------------------------------------------------

NodeId Renderer::parent_dom_of(const VNode& n) const {
    // The nearest element ancestor is the page parent; with none, the parent is the root
    // container.
    for (const VNode* p = n.parent; p != nullptr; p = p->parent) {
        if (p->kind == VKind::Element)
            return p->dom;
    }
    return kRootNode;
}

void Renderer::set_render_observer(std::function<void(const std::string&)> observer) {
    render_observer_ = std::move(observer);
}

void Renderer::report_render(const ComponentInstance& instance) {
    if (render_observer_)
        render_observer_(instance.debug_name());
}

void Renderer::rerender(ComponentInstance& instance) {
    // A failed render returns no output, and the old output stays shown.
    auto out = instance.render();
    if (!out)
        return;
    VNode& n = instance.node();
    // The context is rebuilt from the tree because a re-render starts at the instance, not from a
    // mount walk.
    const Ctx ctx{parent_dom_of(n), &instance, instance.depth()};
    auto next = out->release();
    if (same_type(*n.children[0], *next)) {
        patch(*n.children[0], *next, ctx);
    } else {
        replace(n.children[0], std::move(next), ctx);
    }
}

void Renderer::replace(std::unique_ptr<VNode>& slot, std::unique_ptr<VNode> next, const Ctx& ctx) {
    // The new subtree is anchored where the old one starts, or before whatever follows it if the
    // old one shows nothing. It is mounted before the old one is removed, so the anchor is still
    // in the page.
    NodeId before = first_dom(*slot);
    if (before == 0)
        before = dom_after(*slot);
    mount(*next, slot->parent, slot->index, ctx, before);
    unmount(*slot, true);
    slot = std::move(next);
}

void Renderer::patch(VNode& old, VNode& next, const Ctx& ctx) {
    // Events and callbacks on this node now run in the scope of the render that produced it.
    old.owner = ctx.owner;
    switch (old.kind) {
        case VKind::Element:
            patch_element(old, next, ctx);
            break;
        case VKind::Text:
            if (old.text != next.text) {
                old.text = std::move(next.text);
                emit(OpCode::SetText, old.dom, {}, old.text);
            }
            break;
        case VKind::Component:
            // Unchanged props: the child keeps what it showed (it re-renders on its own
            // signals, if any changed).
            if (!old.instance->dirty() && old.spec->same_props(*next.spec))
                break;
            // The new spec is stored before rerender runs the instance.
            old.spec = std::move(next.spec);
            rerender(*old.instance);
            break;
        case VKind::Fragment:
            // Fragment children are diffed against the anchor after the whole fragment, so
            // appended children land before the next sibling.
            reconcile(old, next.children, ctx, dom_after(old));
            break;
        default:
            break;
    }
}

void Renderer::patch_element(VNode& old, VNode& next, const Ctx& ctx) {
    auto& o = *old.data;
    auto& x = *next.data;
    const NodeId id = old.dom;
    // An empty class string removes the attribute instead of setting it to empty.
    if (o.classes != x.classes) {
        if (x.classes.empty()) {
            emit(OpCode::RemoveAttribute, id, "class");
        } else {
            emit(OpCode::SetAttribute, id, "class", x.classes);
        }
        o.classes = std::move(x.classes);
    }
    patch_pairs(o.attrs, std::move(x.attrs), id, OpCode::SetAttribute, OpCode::RemoveAttribute);
    patch_pairs(o.styles, std::move(x.styles), id, OpCode::SetStyle, OpCode::RemoveStyle);
    // Properties follow what the page may have changed itself (typing), so they are set
    // whenever the render names a value other than the one last rendered.
    if (x.value && x.value != o.value)
        emit(OpCode::SetProperty, id, "value", *x.value);
    // When the render leaves value out, the last rendered one is kept for later comparisons.
    if (x.value)
        o.value = std::move(x.value);
    if (x.checked && x.checked != o.checked) {
        emit(OpCode::SetProperty, id, "checked", *x.checked ? "true" : "false");
    }
    if (x.checked)
        o.checked = x.checked;
    patch_listeners(old, next);

    // New HTML, or a switch between the two HTML kinds, first removes the old children; unchanged
    // HTML sends nothing.
    if (x.inner_html) {
        if (o.inner_html != x.inner_html || o.own_html != x.own_html) {
            for (auto& c : old.children)
                unmount(*c, true);
            old.children.clear();
            o.inner_html = std::move(x.inner_html);
            o.own_html = x.own_html;
            emit(o.own_html ? OpCode::SetOwnHtml : OpCode::SetInnerHtml, id, {}, *o.inner_html);
        }
        return;
    }
    // Leaving HTML mode clears the content with an empty SetInnerHtml before the children are
    // reconciled into the element.
    if (o.inner_html) {
        emit(OpCode::SetInnerHtml, id, {}, {});
        o.inner_html.reset();
        o.own_html = false;
    }
    // The element is the parent, and anchor 0 appends at its end.
    reconcile(old, next.children, Ctx{id, ctx.owner, ctx.depth}, 0);
}

// Attributes or styles: sets what is new or changed, removes what is gone.
void Renderer::patch_pairs(detail::NameValues& shown, detail::NameValues next, NodeId id,
                           OpCode set, OpCode remove) {
    // E.g. shown {a:1, b:2} and next {a:1, c:3}: sets c, removes b and sends nothing for a.
    for (const auto& [name, value] : next) {
        const auto* was = find_value(shown, name);
        if (was == nullptr || *was != value)
            emit(set, id, name, value);
    }
    for (const auto& [name, value] : shown) {
        if (find_value(next, name) == nullptr)
            emit(remove, id, name);
    }
    shown = std::move(next);
}

void Renderer::patch_listeners(VNode& old, VNode& next) {
    auto& o = *old.data;
    auto& x = *next.data;
    // Listen goes out only for types new to this render and Unlisten only for types gone from it;
    // first_of_its_type limits each type to one op.
    for (size_t i = 0; i < x.listeners.size(); ++i) {
        const auto& type = x.listeners[i].type;
        bool first = first_of_its_type(x.listeners, i);
        if (first && !has_listener(o, type))
            emit(OpCode::Listen, old.dom, type);
    }
    for (size_t i = 0; i < o.listeners.size(); ++i) {
        const auto& type = o.listeners[i].type;
        bool first = first_of_its_type(o.listeners, i);
        if (first && !has_listener(x, type))
            emit(OpCode::Unlisten, old.dom, type);
    }
    // Handlers are fresh closures every render; the newest ones answer events.
    o.listeners = std::move(x.listeners);
}

// Each top-level page node of the subtree is inserted before the same anchor in order, which keeps
// them in sequence, as fragment mounting does.
void Renderer::move_before(VNode& n, NodeId parent_dom, NodeId before) {
    std::vector<NodeId> doms;
    collect_top_doms(n, doms);
    for (auto d : doms) {
        pending_.ops.push_back(Mutation{OpCode::InsertBefore, parent_dom, d, before, {}, {}});
    }
}

// Matches the new children to the mounted ones (same key, or same position when unkeyed),
// patches matches in place, removes the rest, mounts the new ones and moves only the matched
// children that are not in the longest run already in order.
void Renderer::reconcile(VNode& parent, std::vector<std::unique_ptr<VNode>>& next, const Ctx& ctx,
                         NodeId end_before) {
    auto& old = parent.children;
    size_t start = 0;
    size_t old_end = old.size();
    size_t new_end = next.size();
    // Common prefix: pairs that match in place are patched and never moved.
    while (start < old_end && start < new_end && same_type(*old[start], *next[start])) {
        patch(*old[start], *next[start], ctx);
        ++start;
    }
    // Common suffix, handled the same way from the back.
    while (old_end > start && new_end > start && same_type(*old[old_end - 1], *next[new_end - 1])) {
        patch(*old[old_end - 1], *next[new_end - 1], ctx);
        --old_end;
        --new_end;
    }
    // Same children in the same places: only their contents changed.
    if (start == old_end && start == new_end)
        return;

    // Match the middle.
    const size_t middle = new_end - start;
    // source[j] is the old index matched to new position start+j, or -1 for a new node that must
    // be mounted.
    std::vector<std::int64_t> source(middle, -1);
    std::vector<bool> matched(old_end - start, false);
    // Keys of the old middle; with a duplicate key, emplace keeps the first index.
    std::unordered_map<std::string_view, size_t> by_key;
    for (size_t i = start; i < old_end; ++i) {
        if (old[i]->keyed)
            by_key.emplace(old[i]->key, i);
    }
    for (size_t j = start; j < new_end; ++j) {
        auto& x = *next[j];
        size_t i = SIZE_MAX;
        if (x.keyed) {
            if (auto it = by_key.find(x.key); it != by_key.end())
                i = it->second;
        } else if (j < old_end && j >= start && !old[j]->keyed) {
            i = j;
        }
        // Skipped when there is no candidate, when the old node is already taken (a repeated key),
        // or when the types differ; the new node is then mounted fresh.
        if (i == SIZE_MAX || matched[i - start] || !same_type(*old[i], x))
            continue;
        matched[i - start] = true;
        source[j - start] = static_cast<std::int64_t>(i);
        patch(*old[i], x, ctx);
    }
    for (size_t i = start; i < old_end; ++i) {
        if (!matched[i - start])
            unmount(*old[i], true);
    }

    // Build the new order: kept nodes are the mounted ones, new nodes the rendered ones.
    std::vector<std::unique_ptr<VNode>> result;
    // The order is the untouched prefix, then the middle in new order with matched old nodes moved
    // across, then the untouched suffix.
    result.reserve(next.size());
    for (size_t i = 0; i < start; ++i)
        result.push_back(std::move(old[i]));
    for (size_t j = start; j < new_end; ++j) {
        auto s = source[j - start];
        result.push_back(s >= 0 ? std::move(old[static_cast<size_t>(s)]) : std::move(next[j]));
    }
    for (size_t i = old_end; i < old.size(); ++i)
        result.push_back(std::move(old[i]));

    // The first suffix node that shows something anchors the middle; when there is none,
    // end_before does.
    NodeId before = end_before;
    for (size_t k = new_end; k < result.size(); ++k) {
        if (auto d = first_dom(*result[k])) {
            before = d;
            break;
        }
    }
    // stay marks the matched entries already in increasing old order; those keep their place and
    // only the others move.
    const auto stay = longest_increasing_run(source);
    // Walks the middle backwards so each node goes before a node already in its final place. E.g.
    // old A B C, new C A B: source is 2 0 1, B and A stay, and C moves before A.
    for (size_t j = new_end; j-- > start;) {
        auto& node = *result[j];
        const auto s = source[j - start];
        if (s < 0) {
            // New nodes mount with their final index.
            mount(node, &parent, static_cast<std::uint32_t>(j), ctx, before);
        } else if (!stay[j - start]) {
            move_before(node, ctx.parent_dom, before);
        }
        if (auto d = first_dom(node))
            before = d;
    }
    old = std::move(result);
    // Every node from start on gets its new parent and index, which dom_after depends on.
    for (size_t k = start; k < old.size(); ++k) {
        old[k]->parent = &parent;
        old[k]->index = static_cast<std::uint32_t>(k);
    }
}

// ---- events ------------------------------------------------------------------------------

EventOutcome Renderer::dispatch(const DomEvent& event) {
    // Only elements are targets; an id not in elements_ gives a default outcome.
    auto it = elements_.find(event.target);
    if (it == elements_.end())
        return {};
    DomEvent local = event;
    // Object details get a primary field from primary_modifier before any handler sees them.
    if (local.detail.is_object())
        local.detail["primary"] = primary_modifier(local.detail);
    std::vector<NodeId> path;
    const bool bubbles = event_bubbles(event.type);
    // The path runs from the target up through element ancestors, skipping fragments and
    // components; an event that does not bubble stops at the target.
    for (const VNode* n = it->second; n != nullptr; n = n->parent) {
        if (n->kind != VKind::Element)
            continue;
        path.push_back(n->dom);
        if (!bubbles)
            break;
    }
    Event e(local, event.target);
    // A handler may close the page, which ends this renderer; the link outlives it and says so.
    const auto link = link_;
    for (auto id : path) {
        // Looked up again, so an id that has left elements_ is skipped.
        auto found = elements_.find(id);
        if (found == elements_.end())
            continue;
        const VNode& n = *found->second;
        // The handlers are copied first, so a change to the listeners during a call does not
        // disturb this loop.
        std::vector<std::function<void(Event&)>> handlers;
        for (const auto& l : n.data->listeners) {
            if (l.type == event.type)
                handlers.push_back(l.handler);
        }
        if (handlers.empty())
            continue;
        e.set_current_target(id);
        detail::CurrentScope scope(n.owner);
        detail::UntrackedScope untracked;
        for (auto& h : handlers) {
            // Stops once the link is cleared, which the renderer's destructor does.
            if (link->host == nullptr)
                break;
            try {
                h(e);
            } catch (const std::exception& ex) {
                LOG_ERROR("telmor::ui", "Event handler failed",
                          ::telmor::log::field("type", event.type),
                          ::telmor::log::field("error", ex.what()));
            }
        }
        if (link->host == nullptr || e.propagation_stopped())
            break;
    }
    return e.outcome();
}

}  // namespace telmor::ui
