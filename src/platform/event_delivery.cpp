/*
 * Parses a JSON event message from the page into a DomEvent and passes it to the sink. A parse
 * error, a missing sink or a handler exception is logged where the code logs it, and each gives
 * the default outcome. The synchronous path sends that outcome back as JSON text, and the
 * asynchronous path drops it.
 */
#include "platform/event_delivery.hpp"

#include <exception>

#include "base/log/logger.hpp"
#include "ui/mutation_json.hpp"

namespace telmor::platform {
namespace {

ui::EventOutcome dispatch(std::string_view body, const ui::EventSink& sink) {
    ui::DomEvent event;
    try {
        event = ui::event_from_json(Json::parse(body));
    } catch (const std::exception& e) {
        LOG_WARN("telmor::platform", "malformed event from the page",
                 log::field("error", e.what()));
        return {};
    }
    // This check comes after parsing, so a malformed body is still logged even when no sink is
    // set.
    if (!sink)
        return {};
    try {
        return sink(event);
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::platform", "event handler failed", log::field("type", event.type),
                  log::field("error", e.what()));
        return {};
    }
}

}  // namespace

std::string answer_event(std::string_view body, const ui::EventSink& sink) {
    return ui::outcome_to_json(dispatch(body, sink)).dump();
}

void deliver_event(std::string_view body, const ui::EventSink& sink) {
    dispatch(body, sink);
}

}  // namespace telmor::platform
