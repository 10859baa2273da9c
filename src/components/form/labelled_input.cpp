/*
 * Builds a text input bound both ways to a string signal, inside a field div with an optional
 * label. The spec's id, key, label, autofocus and Enter handler each add their attribute, child or
 * listener only when set.
 */
#include "components/form/labelled_input.hpp"

#include <utility>

#include "ui/event.hpp"

namespace telmor::components {

ui::Element labelled_input(InputLook look, const InputSpec& spec, ui::Signal<std::string> text) {
    auto input = ui::input();
    if (spec.id)
        input.attr("id", spec.id);
    input.attr("type", spec.type).cls(look.input_class).attr("placeholder", spec.placeholder);
    if (spec.autofocus)
        input.attr("autofocus", "");
    // The value comes from the signal, and each "input" event writes the new text back, so the
    // input and the signal stay in step.
    input.value(text.read()).on("input", [text](ui::Event& e) { text.set(e.value()); });
    if (spec.on_enter) {
        input.on("keydown", [on_enter = spec.on_enter](ui::Event& e) {
            if (e.key() == "Enter")
                on_enter();
        });
    }

    auto field = ui::div();
    if (spec.key)
        field.key(spec.key);
    field.cls(look.field_class);
    if (spec.label) {
        auto label = ui::label();
        if (spec.id)
            label.attr("for", spec.id);
        field.child(std::move(label).text(spec.label));
    }
    return std::move(field).child(std::move(input));
}

}  // namespace telmor::components
