/*
 * Implements the Element builder over a VNode on the heap that each Element owns. Factory
 * functions create nodes of each kind: element, text, fragment, empty, head and component. The do_
 * methods behind the chained builders edit that node, most of them through element_node, which
 * accepts only an HTML element node. release hands the node over to a parent's children or to the
 * tree, and calling it again throws.
 */
#include "ui/element.hpp"

#include <stdexcept>

#include "ui/component_instance.hpp"
#include "ui/vnode.hpp"

namespace telmor::ui {

namespace detail {
VNode::~VNode() = default;

Element make_component(std::unique_ptr<ComponentSpec> spec) {
    auto node = std::make_unique<VNode>(VKind::Component);
    node->spec = std::move(spec);
    return Element(std::move(node));
}

std::string component_name_for(const std::type_info& props) {
    return "the component of " + type_name(props);
}
}  // namespace detail

using detail::VKind;
using detail::VNode;

// A default Element holds an Empty node, not null, so it can still be released into a tree and
// keep its position.
Element::Element() : node_(std::make_unique<VNode>(VKind::Empty)) {}
Element::Element(std::unique_ptr<VNode> node) : node_(std::move(node)) {}
Element::Element(Element&&) noexcept = default;
Element& Element::operator=(Element&&) noexcept = default;
Element::~Element() = default;

std::unique_ptr<VNode> Element::release() {
    // A null node means release has already run on this Element.
    if (!node_)
        throw std::logic_error("an Element was used after it was moved into a tree");
    return std::move(node_);
}

VNode& Element::element_node(const char* what) {
    // A null node and a node of any other kind both throw with the builder's name, for example
    // "cls() applies to HTML elements only".
    if (!node_ || node_->kind != VKind::Element) {
        throw std::logic_error(std::string(what) + " applies to HTML elements only");
    }
    return *node_;
}

void Element::do_key(std::string k) {
    if (!node_)
        throw std::logic_error("key() on a moved-from Element");
    node_->keyed = true;
    node_->key = std::move(k);
}

void Element::do_cls(std::string_view c) {
    auto& d = *element_node("cls()").data;
    // Empty text, including cls_if with a false flag, adds nothing. Otherwise classes join with
    // single spaces, so "pane" then "focused" gives "pane focused".
    if (c.empty())
        return;
    if (!d.classes.empty())
        d.classes += ' ';
    d.classes.append(c);
}

namespace {
// A linear search keeps insertion order: setting a name again replaces its value where it first
// appeared.
void set_pair(detail::NameValues& pairs, std::string name, std::string value) {
    for (auto& [n, v] : pairs) {
        if (n == name) {
            v = std::move(value);
            return;
        }
    }
    pairs.emplace_back(std::move(name), std::move(value));
}
}  // namespace

void Element::do_attr(std::string name, std::string value) {
    auto& d = *element_node("attr()").data;
    // A "class" attribute replaces every class gathered so far by cls(), and later cls() calls
    // append to it; it never goes into attrs.
    if (name == "class") {
        d.classes = std::move(value);
        return;
    }
    set_pair(d.attrs, std::move(name), std::move(value));
}

void Element::do_style(std::string property, std::string value) {
    set_pair(element_node("style()").data->styles, std::move(property), std::move(value));
}

void Element::do_value(std::string v) {
    element_node("value()").data->value = std::move(v);
}

void Element::do_checked(bool c) {
    element_node("checked()").data->checked = c;
}

void Element::do_inner_html(std::string html) {
    auto& data = *element_node("inner_html()").data;
    data.inner_html = std::move(html);
    // The flag tells the page whether to sanitize: false here, true in do_own_html, and both write
    // the same field.
    data.own_html = false;
}

void Element::do_own_html(std::string html) {
    auto& data = *element_node("own_html()").data;
    data.inner_html = std::move(html);
    data.own_html = true;
}

void Element::do_text(std::string t) {
    // Text becomes a child Text node, so it throws on anything but elements and fragments.
    do_child(ui::text(std::move(t)));
}

void Element::do_child(Element e) {
    auto& parent = *node_;
    // Fragments may hold children as well; text, empty, head and component nodes may not.
    if (parent.kind != VKind::Element && parent.kind != VKind::Fragment) {
        throw std::logic_error("child() applies to HTML elements and fragments only");
    }
    parent.children.push_back(e.release());
}

void Element::do_children(std::vector<Element> es) {
    for (auto& e : es)
        do_child(std::move(e));
}

void Element::do_on_mounted(std::function<void(ElementHandle)> fn) {
    element_node("on_mounted()").data->on_mounted = std::move(fn);
}

void Element::do_on(std::string type, std::function<void(Event&)> handler) {
    element_node("on()").data->listeners.push_back({std::move(type), std::move(handler)});
}

Element el(std::string tag) {
    auto node = std::make_unique<VNode>(VKind::Element);
    // For an HTML element the text field holds the tag name; head nodes use it for the href or
    // src.
    node->text = std::move(tag);
    node->data = std::make_unique<detail::ElementData>();
    return Element(std::move(node));
}

Element text(std::string t) {
    auto node = std::make_unique<VNode>(VKind::Text);
    node->text = std::move(t);
    return Element(std::move(node));
}

Element fragment(std::vector<Element> children) {
    Element f(std::make_unique<VNode>(VKind::Fragment));
    // Each child goes through do_child, so a child that was already released throws from release.
    f.children(std::move(children));
    return f;
}

Element nothing() {
    return Element();
}

namespace {
Element head(HeadKind kind, std::string href) {
    auto node = std::make_unique<VNode>(VKind::Head);
    node->head_kind = kind;
    node->text = std::move(href);
    return Element(std::move(node));
}
}  // namespace

Element stylesheet(std::string href) {
    return head(HeadKind::Stylesheet, std::move(href));
}
Element script(std::string src) {
    return head(HeadKind::Script, std::move(src));
}

}  // namespace telmor::ui
