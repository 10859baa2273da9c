/*
 * Reads typed values out of a DOM event's JSON detail for the Event accessors, and decides which
 * event types bubble. Each lookup gives a neutral value (empty text, false or 0.0) when the key is
 * missing or holds another JSON type, so listeners need not check first.
 */
#include "ui/event.hpp"

#include <array>
#include <string_view>

namespace telmor::ui {

// Apple systems use "meta" for the shortcut modifier and others use "ctrl"; a non-boolean entry
// counts as not pressed.
bool primary_modifier(const Json& detail) {
#ifdef __APPLE__
    constexpr const char* primary = "meta";
#else
    constexpr const char* primary = "ctrl";
#endif
    auto it = detail.find(primary);
    return it != detail.end() && it->is_boolean() && it->get<bool>();
}

std::string Event::text(const char* name) const {
    auto it = dom_->detail.find(name);
    return it != dom_->detail.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool Event::flag(const char* name) const {
    auto it = dom_->detail.find(name);
    return it != dom_->detail.end() && it->is_boolean() && it->get<bool>();
}

double Event::number(const char* name) const {
    auto it = dom_->detail.find(name);
    return it != dom_->detail.end() && it->is_number() ? it->get<double>() : 0.0;
}

bool event_bubbles(const std::string& type) {
    // The same types as the page script's NON_BUBBLING (assets/bridge.js), and "resize".
    static constexpr std::array<std::string_view, 12> kNonBubbling = {
        "focus",  "blur",      "mouseenter", "mouseleave", "pointerenter", "pointerleave",
        "scroll", "scrollend", "load",       "error",      "toggle",       "resize"};
    // The list has twelve entries, so a linear scan is enough; any other type, including an
    // unknown one, bubbles.
    for (auto t : kNonBubbling) {
        if (t == type)
            return false;
    }
    return true;
}

}  // namespace telmor::ui
