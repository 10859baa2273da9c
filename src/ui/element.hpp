#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "ui/event.hpp"
#include "ui/page.hpp"

namespace telmor::ui {

namespace detail {
struct VNode;
}

// What a component returns: a description of HTML nodes, text, child components and
// listeners. Build it with chained calls:
//
//   div().cls("pane").cls_if("focused", focused).attr("title", "Close pane")
//        .on("click", [=](Event& e) { e.stop_propagation(); ... })
//        .child(component(SessionPane, SessionPaneProps{...}))
//
// Every builder call works on a temporary (returning it by value) and on a named Element.
class Element {
  public:
    // Renders nothing (a placeholder that keeps its position among siblings).
    Element();
    explicit Element(std::unique_ptr<detail::VNode> node);
    Element(Element&&) noexcept;
    Element& operator=(Element&&) noexcept;
    ~Element();

#define TELMOR_UI_BUILDER(name, params, args) \
    Element& name params& {                   \
        do_##name args;                       \
        return *this;                         \
    }                                         \
    Element&& name params&& {                 \
        do_##name args;                       \
        return std::move(*this);              \
    }

    // Identity among siblings: keyed children are matched by key when a list changes.
    TELMOR_UI_BUILDER(key, (std::string k), (std::move(k)))
    // Adds classes (space-separated); cls_if only when `on`.
    TELMOR_UI_BUILDER(cls, (std::string_view c), (c))
    TELMOR_UI_BUILDER(cls_if, (std::string_view c, bool on), (on ? c : std::string_view()))
    TELMOR_UI_BUILDER(attr, (std::string name, std::string value),
                      (std::move(name), std::move(value)))
    // One inline style property; use either these or a "style" attribute on an element.
    TELMOR_UI_BUILDER(style, (std::string property, std::string value),
                      (std::move(property), std::move(value)))
    // The live properties of form fields (not attributes): what the field shows.
    TELMOR_UI_BUILDER(value, (std::string v), (std::move(v)))
    TELMOR_UI_BUILDER(checked, (bool c), (c))
    // The boolean "disabled" attribute, present only when `on`.
    TELMOR_UI_BUILDER(disabled, (bool on), (on))
    // HTML as the element's content; it replaces children. The page sanitizes it: only text
    // formatting, headings, lists, tables, quotes, code, links and images stay (no scripts,
    // styles, frames, forms, event or style attributes). Anything carrying outside text goes here.
    TELMOR_UI_BUILDER(inner_html, (std::string html), (std::move(html)))
    // The program's own markup as the element's content, set as it is: constant icons (SVG), or
    // markup its own code builds with every outside text escaped (terminal screens with their
    // colours). Never text from outside.
    TELMOR_UI_BUILDER(own_html, (std::string html), (std::move(html)))
    // Appends a text node.
    TELMOR_UI_BUILDER(text, (std::string t), (std::move(t)))
    TELMOR_UI_BUILDER(child, (Element e), (std::move(e)))
    TELMOR_UI_BUILDER(children, (std::vector<Element> es), (std::move(es)))
    // Called once with a handle to the element after the page has it.
    TELMOR_UI_BUILDER(on_mounted, (std::function<void(ElementHandle)> fn), (std::move(fn)))
#undef TELMOR_UI_BUILDER

    // A listener for an event type; the handler takes `Event&` or nothing.
    template <typename F>
    Element& on(std::string type, F handler) & {
        do_on(std::move(type), wrap(std::move(handler)));
        return *this;
    }
    template <typename F>
    Element&& on(std::string type, F handler) && {
        do_on(std::move(type), wrap(std::move(handler)));
        return std::move(*this);
    }

    std::unique_ptr<detail::VNode> release();
    detail::VNode* node() const {
        return node_.get();
    }

  private:
    template <typename F>
    static std::function<void(Event&)> wrap(F handler) {
        if constexpr (std::is_invocable_v<F&, Event&>) {
            return std::function<void(Event&)>(std::move(handler));
        } else {
            static_assert(std::is_invocable_v<F&>, "a handler takes Event& or nothing");
            return [h = std::move(handler)](Event&) mutable { h(); };
        }
    }

    void do_key(std::string k);
    void do_cls(std::string_view c);
    void do_cls_if(std::string_view c) {
        do_cls(c);
    }
    void do_attr(std::string name, std::string value);
    void do_disabled(bool on) {
        if (on)
            do_attr("disabled", "");
    }
    void do_style(std::string property, std::string value);
    void do_value(std::string v);
    void do_checked(bool c);
    void do_inner_html(std::string html);
    void do_own_html(std::string html);
    void do_text(std::string t);
    void do_child(Element e);
    void do_children(std::vector<Element> es);
    void do_on_mounted(std::function<void(ElementHandle)> fn);
    void do_on(std::string type, std::function<void(Event&)> handler);
    detail::VNode& element_node(const char* what);

    std::unique_ptr<detail::VNode> node_;
};

Element el(std::string tag);
inline Element div() {
    return el("div");
}
inline Element span() {
    return el("span");
}
inline Element button() {
    return el("button");
}
inline Element input() {
    return el("input");
}
inline Element textarea() {
    return el("textarea");
}
inline Element ul() {
    return el("ul");
}
inline Element li() {
    return el("li");
}
inline Element p() {
    return el("p");
}
inline Element a() {
    return el("a");
}
inline Element h1() {
    return el("h1");
}
inline Element h2() {
    return el("h2");
}
inline Element h3() {
    return el("h3");
}
inline Element pre() {
    return el("pre");
}
inline Element code() {
    return el("code");
}
inline Element label() {
    return el("label");
}
inline Element img() {
    return el("img");
}
inline Element select() {
    return el("select");
}
inline Element option() {
    return el("option");
}
inline Element table() {
    return el("table");
}
inline Element tr() {
    return el("tr");
}
inline Element td() {
    return el("td");
}

Element text(std::string t);
// Several siblings without a wrapper.
Element fragment(std::vector<Element> children);
Element nothing();
// Head elements: a stylesheet or script from the assets folder (or an absolute URL), added to
// the page once when first rendered.
Element stylesheet(std::string href);
Element script(std::string src);

namespace detail {
// A component's identity (its function) and its props, type-erased.
struct ComponentSpec {
    virtual ~ComponentSpec() = default;
    virtual bool same_component(const ComponentSpec& other) const = 0;
    virtual bool same_props(const ComponentSpec& other) const = 0;
    virtual Element render() const = 0;
    virtual std::string name() const = 0;
};

template <typename P>
struct PropsComponent final : ComponentSpec {
    using Fn = Element (*)(const P&);
    PropsComponent(Fn f, P p) : fn(f), props(std::move(p)) {}
    bool same_component(const ComponentSpec& other) const override {
        auto* o = dynamic_cast<const PropsComponent*>(&other);
        return o != nullptr && o->fn == fn;
    }
    bool same_props(const ComponentSpec& other) const override {
        return static_cast<const PropsComponent&>(other).props == props;
    }
    Element render() const override { return fn(props); }
    std::string name() const override;
    Fn fn;
    P props;
};

struct PlainComponent final : ComponentSpec {
    using Fn = Element (*)();
    explicit PlainComponent(Fn f) : fn(f) {}
    bool same_component(const ComponentSpec& other) const override {
        auto* o = dynamic_cast<const PlainComponent*>(&other);
        return o != nullptr && o->fn == fn;
    }
    bool same_props(const ComponentSpec&) const override { return true; }
    Element render() const override { return fn(); }
    std::string name() const override { return "a component without props"; }
    Fn fn;
};

Element make_component(std::unique_ptr<ComponentSpec> spec);
std::string component_name_for(const std::type_info& props);

template <typename P>
std::string PropsComponent<P>::name() const {
    return component_name_for(typeid(P));
}
}  // namespace detail

// A child component: `fn(props)` renders it. A component re-renders when a signal it read
// changes, or when its parent renders it with props that differ by `==`.
template <typename P>
requires std::equality_comparable<P> Element component(Element (*fn)(const P&), P props) {
    return detail::make_component(
        std::make_unique<detail::PropsComponent<P>>(fn, std::move(props)));
}
inline Element component(Element (*fn)()) {
    return detail::make_component(std::make_unique<detail::PlainComponent>(fn));
}

}  // namespace telmor::ui
