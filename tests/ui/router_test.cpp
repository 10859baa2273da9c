/*
 * Tests route path splitting and segment encoding, then a typed router driving a small app. parse
 * turns a path into a Route, print turns a Route back into a path, and render_route gives the
 * element for each nesting level, with outlet() placing the next level inside the layout.
 * Navigation goes through a Navigator, either from a button inside the layout or from one captured
 * by a probe component, by Route or by path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/percent_encoding.hpp"
#include "ui/route_path.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::ui {
namespace {

using testing::by_class;
using testing::TestUi;

TEST(RoutePath, SplitsDecodesAndDropsQueryFragmentAndOneTrailingSlash) {
    struct Case {
        const char* path;
        std::vector<std::string> segments;
        const char* query;
        const char* fragment;
    };
    // "/" yields one empty segment, and only one trailing slash is dropped. The query ends at the
    // first '#' and the fragment keeps any later '?'. %2F decodes inside its segment rather than
    // splitting it. A bad escape, or bytes that are not UTF-8, stay as written.
    const Case cases[] = {
        {"/", {""}, "", ""},
        {"/chat", {"chat"}, "", ""},
        {"/chat/", {"chat"}, "", ""},
        {"/chat?x=1#y", {"chat"}, "x=1", "y"},
        {"/chat/extra", {"chat", "extra"}, "", ""},
        {"/a%20b", {"a b"}, "", ""},
        {"/a?b#c?d", {"a"}, "b", "c?d"},
        {"/x%2Fy/z", {"x/y", "z"}, "", ""},
        {"/%FF%FE", {"%FF%FE"}, "", ""},  // not UTF-8 once decoded: kept as written
        {"/caf%C3%A9", {"caf\xC3\xA9"}, "", ""},
        {"/bad%zz", {"bad%zz"}, "", ""},
    };
    for (const auto& c : cases) {
        auto p = split_route_path(c.path);
        EXPECT_EQ(p.segments, c.segments) << c.path;
        EXPECT_EQ(p.query, c.query) << c.path;
        EXPECT_EQ(p.fragment, c.fragment) << c.path;
    }
}

TEST(RoutePath, EncodesSegmentsSoTheyParseBack) {
    // Each segment, including ones holding '/' or '%', must come back as exactly one segment.
    for (const std::string segment : {"a b", "x/y", "100%", "caf\xC3\xA9", "plain-._~"}) {
        auto printed = "/" + percent_encode_path_segment(segment);
        EXPECT_EQ(split_route_path(printed).segments, std::vector<std::string>{segment}) << printed;
    }
    EXPECT_EQ(percent_encode_path_segment("a b"), "a%20b");
}

// A small app: two pages inside a layout, and a page without it.
struct Route {
    enum class Kind { Home, Settings, NotFound } kind = Kind::Home;
    std::vector<std::string> segments;
    bool operator==(const Route&) const = default;
};

Route parse(std::string_view path) {
    auto segments = split_route_path(path).segments;
    // Both "/" and "/home" parse to Home, but print always gives "/home".
    if (segments == std::vector<std::string>{""} || segments == std::vector<std::string>{"home"}) {
        return {Route::Kind::Home, {}};
    }
    if (segments == std::vector<std::string>{"settings"})
        return {Route::Kind::Settings, {}};
    // Unknown paths keep their decoded segments so print can encode them again, for example {"a
    // b"} back to "/a%20b".
    return {Route::Kind::NotFound, segments};
}

std::string print(const Route& r) {
    switch (r.kind) {
        case Route::Kind::Home:
            return "/home";
        case Route::Kind::Settings:
            return "/settings";
        case Route::Kind::NotFound: {
            std::string out;
            for (const auto& s : r.segments)
                out += "/" + percent_encode_path_segment(s);
            return out;
        }
    }
    // Reached only by an enum value outside the listed kinds.
    return {};
}

int layout_mounts = 0;

// The effect reads no signal, so it runs once per mount; clicks lives as long as the Layout stays
// mounted.
Element Layout() {
    use_effect([] { ++layout_mounts; });
    auto clicks = use_signal(0);
    auto nav = use_navigator<Route>();
    return div()
        .cls("layout")
        .child(button()
                   .cls("count")
                   .text(std::to_string(clicks()))
                   .on("click", [clicks] { clicks.update([](int& c) { ++c; }); }))
        .child(button()
                   .cls("go-settings")
                   .on("click",
                       [nav] {
                           nav.push({Route::Kind::Settings, {}});
                       }))
        .child(div().cls("outlet").child(outlet()));
}

Element HomePage() {
    return p().cls("home").text("Home");
}
Element SettingsPage() {
    return p().cls("settings").text("Settings");
}
Element NotFoundPage() {
    return div().cls("not-found").child(h1().text("404"));
}

// Not-found pages render at level 0 without the layout; Home and Settings put the layout at level
// 0 and the page at level 1; deeper levels render nothing.
Element render_route(const Route& route, std::size_t level) {
    if (route.kind == Route::Kind::NotFound)
        return level == 0 ? component(NotFoundPage) : nothing();
    if (level == 0)
        return component(Layout);
    if (level == 1)
        return route.kind == Route::Kind::Home ? component(HomePage) : component(SettingsPage);
    return nothing();
}

struct AppProps {
    std::string path;
    std::shared_ptr<Navigator<Route>> navigator;  // filled by a probe below the router
    bool operator==(const AppProps&) const = default;
};

// Copies the router's navigator into the shared slot so the test can navigate from outside the
// tree.
Element NavigatorProbe(const AppProps& props) {
    *props.navigator = use_navigator<Route>();
    return nothing();
}

TEST(Router, RendersNestedLevelsAndKeepsTheLayoutAcrossItsPages) {
    TestUi ui;
    layout_mounts = 0;
    auto routes = Routes<Route>{parse, print, render_route};
    ui.mount(router(routes, "/"));
    EXPECT_TRUE(ui.exists(by_class("layout")));
    // The outlet shows level 1, the home page.
    EXPECT_EQ(ui.find(by_class("outlet")).text(), "Home");

    ui.click(by_class("count"));
    ui.click(by_class("go-settings"));
    EXPECT_EQ(ui.find(by_class("outlet")).text(), "Settings");
    // The count survived the page change, and the layout's effect ran only once, so the layout was
    // not mounted again.
    EXPECT_EQ(ui.find(by_class("count")).text(), "1") << "the layout kept its state";
    EXPECT_EQ(layout_mounts, 1);
}

Element RouterWithProbe(const AppProps& props) {
    auto routes = Routes<Route>{
        parse, print, [props](const Route& r, std::size_t level) {
            if (level == 0) {
                return div().child(component(NavigatorProbe, props)).child(render_route(r, 0));
            }
            return render_route(r, level);
        }};
    return router(routes, props.path);
}

TEST(Router, NavigationByRouteAndByPath) {
    TestUi ui;
    layout_mounts = 0;
    auto navigator = std::make_shared<Navigator<Route>>();
    ui.mount(component(RouterWithProbe, AppProps{"/settings/", navigator}));
    // "/settings/" parses to Settings, and path() prints the canonical form without the trailing
    // slash.
    EXPECT_EQ(navigator->path(), "/settings");
    EXPECT_EQ(ui.find(by_class("outlet")).text(), "Settings");

    // The path decodes to the segment "a b", and print encodes it back to the same path.
    navigator->push_path("/a%20b");
    ui.settle();
    EXPECT_EQ(navigator->current().peek(), (Route{Route::Kind::NotFound, {"a b"}}));
    EXPECT_EQ(navigator->path(), "/a%20b");
    EXPECT_FALSE(ui.exists(by_class("layout"))) << "the page outside the layout unmounts it";
    EXPECT_EQ(ui.find(by_class("not-found")).text(), "404");

    navigator->push({Route::Kind::Home, {}});
    ui.settle();
    EXPECT_EQ(ui.find(by_class("outlet")).text(), "Home");
    // Leaving for the not-found page unmounted the layout, so coming home mounts it again.
    EXPECT_EQ(layout_mounts, 2) << "mounted afresh after leaving";
    *navigator = {};  // the probe's copy refers back to the routes that hold it
}

}  // namespace
}  // namespace telmor::ui
