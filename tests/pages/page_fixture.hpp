/*
 * Hosts one page under the shared state that the account and project tests need, backed by the dev
 * agent. host wraps PageHost and HostProps in a component. PageHost builds an app context and a
 * chat store from PageSetup, a route signal, a navigator over the app's parse and print functions,
 * and an outliving-tasks scope. It records app, store and route back into the same PageSetup, then
 * chooses between the page and a marker element. recorded_bearers and stored_preferences read what
 * the dev agent received and what it stored, for the tests' assertions.
 */
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/agent_client.hpp"
#include "app/routes.hpp"
#include "base/json.hpp"
#include "chat/state/contexts.hpp"
#include "support/chat_contexts.hpp"
#include "support/dev_agent.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "ui/hooks.hpp"
#include "ui/outliving_tasks.hpp"
#include "ui/router.hpp"
#include "ui/testing/test_ui.hpp"

// The account and project pages mounted on the test page under the shared state they read, with
// the dev agent behind them.
namespace telmor::pages::testing {

// What a test starts the shared state with, and where it finds it once mounted.
struct PageSetup {
    // Set by the test before mount; PageHost passes it to the app context as the client.
    api::AgentClient client;
    std::optional<std::string> account_key;
    std::optional<std::string> active_project_id;
    std::vector<chat::ProjectInfo> projects;
    std::vector<std::string> roles;
    std::optional<chat::OverlayView> overlay;
    std::optional<chat::AppContext> app;
    std::optional<chat::ChatStore> store;
    // The route signal; tests compare it with app::Route::chat to see that a page navigated.
    std::optional<ui::Signal<app::Route>> route;
};

struct HostProps {
    // A plain function pointer, so the defaulted == below can compare it.
    ui::Element (*page)();
    std::shared_ptr<PageSetup> setup;
    // Shows `page` only while the account key is absent (as the layout shows the sign-in gate),
    // and the text "signed in" otherwise.
    bool as_sign_in_gate = false;
    // Compares the page pointer, the setup pointer and the flag, so a re-render with the same
    // setup keeps equal props.
    bool operator==(const HostProps&) const = default;
};

inline ui::Element PageHost(const HostProps& props) {
    auto& setup = *props.setup;
    // The active project name starts empty and onboarding as not completed; the other values come
    // from setup.
    auto app = test::use_app_context({.client = setup.client,
                                      .active_project_id = setup.active_project_id,
                                      .active_project_name = "",
                                      .projects = setup.projects,
                                      .overlay = setup.overlay,
                                      .backend_api_key = setup.account_key,
                                      .roles = setup.roles,
                                      .onboarding_completed = false});
    auto store = test::use_chat_store();
    // Starts on a not-found route for "start", so any navigation a page makes shows as a change.
    auto route = ui::use_signal(app::Route::not_found({"start"}));
    // The third function renders nothing for every route: tests read the route signal rather than
    // a routed view.
    auto routes = ui::use_hook([] {
        return std::make_shared<const ui::Routes<app::Route>>(ui::Routes<app::Route>{
            [](std::string_view path) { return app::parse_route(path); },
            [](const app::Route& r) { return app::print_route(r); },
            [](const app::Route&, std::size_t) { return ui::nothing(); },
        });
    });
    setup.app = ui::provide_context(app);
    setup.store = ui::provide_context(store);
    setup.route = route;
    ui::provide_context(ui::Navigator<app::Route>(route, routes));
    ui::provide_context(ui::OutlivingTasks{ui::this_scope()});

    if (props.as_sign_in_gate && app.backend_api_key.read())
        return ui::div().cls("signed-in").text("signed in");
    // If the test set an overlay and the app's overlay is now cleared, the page closed itself, and
    // a marker takes its place.
    if (!props.as_sign_in_gate && setup.overlay && !app.overlay.read())
        return ui::div().cls("overlay-closed").text("pane tree");
    return ui::component(props.page);
}

inline ui::Element host(ui::Element (*page)(), std::shared_ptr<PageSetup> setup,
                        bool as_sign_in_gate = false) {
    return ui::component(PageHost, HostProps{page, std::move(setup), as_sign_in_gate});
}

using test::recorded_params;

// The Authorization headers of the requests of `action` a listener received.
inline std::vector<std::string> recorded_bearers(const test::DevAgent& agent,
                                                 const std::string& action,
                                                 const std::string& listener) {
    std::vector<std::string> out;
    // The listener query selects the requests recorded for that one listener.
    auto answer = agent.control("GET", "/control/requests?listener=" + listener);
    for (const auto& request : answer["requests"]) {
        // Only requests to /api/action with a body are parsed; any other request is skipped.
        if (request["target"] != "/api/action" || request["body"].get<std::string>().empty())
            continue;
        auto body = Json::parse(request["body"].get<std::string>());
        if (body.value("action", "") != action)
            continue;
        std::string bearer;
        // Header names are lowered before the compare, so any casing matches. If several match,
        // the last wins.
        for (const auto& header : request["headers"]) {
            auto name = header[0].get<std::string>();
            for (auto& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name == "authorization")
                bearer = header[1].get<std::string>();
        }
        // A matching request without an Authorization header adds an empty string, so the list
        // keeps one entry per request.
        out.push_back(bearer);
    }
    return out;
}

// The agent's stored preferences, read over its socket.
inline Json stored_preferences(ui::testing::TestUi& ui) {
    // Uses its own local client, independent of the client the page holds.
    auto client = api::AgentClient::local();
    auto answer = test::run_task(ui.loop(), client.action("user.preferences.get", Json::object()));
    // Returns an empty Json when the call fails or carries no data.
    if (answer && *answer && answer->value().data)
        return *answer->value().data;
    return Json();
}

}  // namespace telmor::pages::testing
