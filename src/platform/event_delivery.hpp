#pragma once

#include <string>
#include <string_view>

#include "ui/host.hpp"

// Turns the page's event messages into calls of the event sink. A malformed message or a
// failing handler never reaches the page as an error: it gets the outcome "do nothing special".
namespace telmor::platform {

// A synchronous event request's body, answered with the outcome's JSON text.
std::string answer_event(std::string_view body, const ui::EventSink& sink);

// An asynchronous event message: the outcome is dropped, as the page is no longer waiting.
void deliver_event(std::string_view body, const ui::EventSink& sink);

}  // namespace telmor::platform
