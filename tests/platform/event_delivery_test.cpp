/*
 * Tests for answer_event and deliver_event, which parse a JSON event body into a ui::DomEvent and
 * hand it to an EventSink; answer_event also returns the sink's EventOutcome as JSON. A body that
 * cannot be handled, an empty sink or a throwing sink each answers both flags false. The last test
 * reads the page script's NON_BUBBLING list and checks each name against ui::event_bubbles.
 */
#include "platform/event_delivery.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "ui/event.hpp"

namespace telmor::platform {
namespace {

TEST(AnswerEvent, PassesTheEventAndAnswersTheOutcome) {
    std::vector<ui::DomEvent> seen;
    const ui::EventSink sink = [&](const ui::DomEvent& e) {
        seen.push_back(e);
        // prevent_default is true only for key "Enter", so the true in the answer shows the detail
        // reached the sink intact.
        return ui::EventOutcome{.prevent_default = e.detail.value("key", "") == "Enter",
                                .stop_propagation = true};
    };
    const auto answer = Json::parse(answer_event(
        R"({"target":7,"type":"keydown","detail":{"key":"Enter","shift":false}})", sink));
    EXPECT_EQ(answer, (Json{{"prevent_default", true}, {"stop_propagation", true}}));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].target, 7u);
    EXPECT_EQ(seen[0].type, "keydown");
    EXPECT_EQ(seen[0].detail, (Json{{"key", "Enter"}, {"shift", false}}));
}

TEST(AnswerEvent, AnswersNothingSpecialWhenTheEventCannotBeHandled) {
    const Json nothing{{"prevent_default", false}, {"stop_propagation", false}};
    int calls = 0;
    const ui::EventSink counting = [&](const ui::DomEvent&) {
        ++calls;
        return ui::EventOutcome{true, true};
    };
    // Each body lacks something the sink needs: not JSON, not an object, no target, a negative
    // target, no type. None reaches the sink, hence calls stays 0.
    for (const char* body : {"", "not json", "[]", R"({"type":"click"})",
                             R"({"target":-1,"type":"click"})", R"({"target":1})"}) {
        EXPECT_EQ(Json::parse(answer_event(body, counting)), nothing) << body;
    }
    EXPECT_EQ(calls, 0);

    // A default-constructed sink holds no callable; the answer is still both flags false.
    EXPECT_EQ(Json::parse(answer_event(R"({"target":1,"type":"click"})", ui::EventSink{})),
              nothing);
    const ui::EventSink throwing = [](const ui::DomEvent&) -> ui::EventOutcome {
        throw std::runtime_error("handler bug");
    };
    EXPECT_EQ(Json::parse(answer_event(R"({"target":1,"type":"click"})", throwing)), nothing);
}

TEST(DeliverEvent, CallsTheSinkAndSurvivesItsFailure) {
    int calls = 0;
    deliver_event(R"({"target":3,"type":"input","detail":{"value":"x"}})",
                  [&](const ui::DomEvent& e) {
                      ++calls;
                      EXPECT_EQ(e.detail.value("value", ""), "x");
                      return ui::EventOutcome{};
                  });
    EXPECT_EQ(calls, 1);
    // deliver_event answers nothing, so an exception from the sink must not escape it.
    EXPECT_NO_THROW(deliver_event(
        R"({"target":3,"type":"input"})",
        [](const ui::DomEvent&) -> ui::EventOutcome { throw std::logic_error("bug"); }));
}

// The page delivers a non-bubbling event for its own node only; were the dispatcher to bubble
// it as well, an ancestor listening for the same type would hear its child's event.
TEST(EventTypes, WhatThePageDoesNotBubbleTheDispatcherDoesNotBubbleEither) {
    std::ifstream file(std::string(TELMOR_SOURCE_DIR) + "/assets/bridge.js");
    const std::string bridge{std::istreambuf_iterator<char>(file), {}};
    std::smatch list;
    ASSERT_TRUE(
        std::regex_search(bridge, list, std::regex(R"(NON_BUBBLING = new Set\(\[([^\]]*)\])")));
    const std::string names = list[1];
    const std::regex quoted("'([a-z]+)'");
    int checked = 0;
    for (std::sregex_iterator it(names.begin(), names.end(), quoted), end; it != end;
         ++it, ++checked) {
        EXPECT_FALSE(ui::event_bubbles((*it)[1])) << (*it)[1];
    }
    // Requiring five names catches a list that matched but yielded no quoted names; "click" checks
    // that event_bubbles is not false for everything.
    EXPECT_GE(checked, 5) << "the list was not read";
    EXPECT_TRUE(ui::event_bubbles("click"));
}

}  // namespace
}  // namespace telmor::platform
