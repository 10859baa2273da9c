#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/element.hpp"
#include "ui/host.hpp"

namespace telmor::ui {
class ComponentInstance;
}

// The node of both the rendered description and the mounted tree. A render produces fresh
// nodes; the renderer patches the mounted nodes from them in place, so a mounted node keeps its
// address (event dispatch and parent links rely on that) for as long as it is shown.
namespace telmor::ui::detail {

enum class VKind : std::uint8_t { Element, Text, Component, Fragment, Empty, Head };

struct Listener {
    std::string type;
    std::function<void(Event&)> handler;
};

using NameValues = std::vector<std::pair<std::string, std::string>>;

// What only HTML elements carry; kept apart so text and component nodes stay small.
struct ElementData {
    NameValues attrs;
    std::string classes;
    NameValues styles;
    std::optional<std::string> value;
    std::optional<bool> checked;
    std::optional<std::string> inner_html;
    bool own_html = false;  // inner_html is the program's own markup (see Element::own_html)
    std::vector<Listener> listeners;
    std::function<void(ElementHandle)> on_mounted;
};

struct VNode {
    explicit VNode(VKind k) : kind(k) {}
    ~VNode();

    VKind kind;
    bool keyed = false;
    HeadKind head_kind = HeadKind::Stylesheet;
    NodeId dom = 0;           // element and text nodes, once mounted
    std::uint32_t index = 0;  // position among the parent's children
    VNode* parent = nullptr;  // mounted tree only
    Scope* owner = nullptr;   // the scope whose render produced this node
    std::string key;          // when keyed
    std::string text;         // tag, text, or head href
    std::unique_ptr<ElementData> data;
    std::unique_ptr<ComponentSpec> spec;
    // Declared before children so the children (and their scopes) end first.
    std::unique_ptr<ComponentInstance> instance;
    std::vector<std::unique_ptr<VNode>> children;
};

}  // namespace telmor::ui::detail
