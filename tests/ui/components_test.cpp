/*
 * Exercises the component layer of the UI library on a TestUi. It covers signals and memos, the
 * rule that hooks keep their order across renders, context lookup, tasks owned by components,
 * event bubbling with stop and prevent, and page calls for scripts, element operations and head
 * elements. Each test mounts small components defined here and drives them with clicks, key
 * presses or signal changes. It then settles the loop and checks the rendered tree, the render
 * errors, or a probe the component shares by pointer.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/runtime/channel.hpp"
#include "ui/testing/test_ui.hpp"
#include "ui/ui.hpp"

namespace telmor::ui {
namespace {

using testing::by_attr;
using testing::by_class;
using testing::by_tag;
using testing::KeyPress;
using testing::TestUi;

// ---- local state and hook order ---------------------------------------------------------------

Element Counter() {
    // Hooks are matched by their call order, so count is the same signal on every render of this
    // instance.
    auto count = use_signal(0);
    // Derived from count, so after two clicks it shows 2 * 2 = 4.
    auto doubled = use_memo([count] { return count() * 2; });
    return div()
        .child(span().cls("count").text(std::to_string(count())))
        .child(span().cls("doubled").text(std::to_string(doubled())))
        .child(button().cls("inc").text("+").on("click",
                                                [count] { count.update([](int& c) { ++c; }); }));
}

TEST(Components, LocalStateSurvivesRendersAndHandlersUpdateIt) {
    TestUi ui;
    ui.mount(component(Counter));
    ui.click(by_class("inc"));
    ui.click(by_class("inc"));
    EXPECT_EQ(ui.find(by_class("count")).text(), "2");
    EXPECT_EQ(ui.find(by_class("doubled")).text(), "4");
}

struct FlagProps {
    Signal<bool> flag;
    bool operator==(const FlagProps&) const = default;
};

Element ConditionalHooks(const FlagProps& props) {
    // A hook called on only some renders shifts the slot of every later hook, and the renderer
    // must detect that.
    if (props.flag())
        (void)use_signal(std::string("extra"));
    auto n = use_signal(1);
    return span().text(std::to_string(n()));
}

TEST(Components, ChangingTheHookOrderIsAReportedError) {
    Root root;
    TestUi ui;
    auto flag = root.signal(false);
    ui.mount(component(ConditionalHooks, FlagProps{flag}));
    ASSERT_TRUE(ui.render_errors().empty());
    // The next render calls an extra hook first, so n's slot now meets a different hook.
    flag.set(true);
    ui.settle();
    ASSERT_EQ(ui.render_errors().size(), 1u);
    EXPECT_NE(ui.render_errors()[0].find("hook"), std::string::npos) << ui.render_errors()[0];
    EXPECT_EQ(ui.root().text(), "1") << "the failed render keeps what was shown";
}

// ---- contexts ---------------------------------------------------------------------------------

struct Theme {
    std::string name;
};
struct Unprovided {};

Element ThemeReader() {
    // Resolved at render time against the providers above this component in the tree.
    return span().cls("theme").text(use_context<Theme>().name);
}

Element InnerTheme() {
    // Shadows the outer Theme only for the subtree below InnerTheme.
    provide_context(Theme{"inner"});
    return div().child(component(ThemeReader));
}

Element Themed() {
    provide_context(Theme{"outer"});
    // The first reader sits directly under Themed and the second under InnerTheme, giving "outer"
    // and then "inner".
    return div().child(component(ThemeReader)).child(component(InnerTheme));
}

Element NeedsUnprovided() {
    (void)use_context<Unprovided>();
    return span().text("never");
}

TEST(Components, ContextLookupFindsTheNearestProviderAbove) {
    TestUi ui;
    ui.mount(component(Themed));
    auto themes = ui.find_all(by_class("theme"));
    ASSERT_EQ(themes.size(), 2u);
    EXPECT_EQ(themes[0].text(), "outer");
    EXPECT_EQ(themes[1].text(), "inner");
}

TEST(Components, AMissingContextNamesTheTypeAndTheComponent) {
    TestUi ui;
    ui.mount(div().child(component(NeedsUnprovided)));
    ASSERT_EQ(ui.render_errors().size(), 1u);
    EXPECT_NE(ui.render_errors()[0].find("no context of type"), std::string::npos);
    EXPECT_NE(ui.render_errors()[0].find("Unprovided"), std::string::npos);
    // The failed component leaves nothing in the page.
    EXPECT_EQ(ui.root().text(), "");
}

// ---- tasks belong to their component
// -------------------------------------------------------------

struct TaskProbe {
    // Kept outside the component behind a shared pointer, so the counts outlive each mount.
    int started = 0;
    int resumed = 0;
    int effect_cleanups = 0;
};

struct WaiterProps {
    std::shared_ptr<TaskProbe> probe;
    std::shared_ptr<rt::Channel<int>> channel;
    bool operator==(const WaiterProps&) const = default;
};

Element Waiter(const WaiterProps& props) {
    auto got = use_signal(0);
    auto probe = props.probe;
    auto channel = props.channel;
    // The effect returns its cleanup, and the counter shows that it ran on each unmount.
    use_effect([probe] { return [probe] { ++probe->effect_cleanups; }; });
    // The task starts with the mount, and finished() reads true once it has run to its end.
    auto finished = use_future([probe, channel, got]() -> rt::Task<void> {
        ++probe->started;
        // receive yields an optional, and an empty one becomes -1 below.
        auto v = co_await channel->receive();
        // Touches the component's state: must never run once the component is gone.
        ++probe->resumed;
        got.set(v.value_or(-1));
    });
    return span().cls("waiter").text(std::to_string(got()) + (finished() ? " done" : ""));
}

struct HolderProps {
    Signal<bool> show;
    WaiterProps waiter;
    bool operator==(const HolderProps&) const = default;
};

Element Holder(const HolderProps& props) {
    // Replacing the Waiter with nothing() unmounts it, which must drop its pending task.
    return div().child(props.show() ? component(Waiter, props.waiter) : nothing());
}

TEST(Components, TasksRunWhileMountedAndAreDroppedUnresumedOnUnmount) {
    Root root;
    TestUi ui;
    auto show = root.signal(true);
    auto probe = std::make_shared<TaskProbe>();
    // A capacity of 4 lets try_send succeed without a receiver already waiting.
    auto channel = std::make_shared<rt::Channel<int>>(4);
    ui.mount(component(Holder, HolderProps{show, {probe, channel}}));
    ASSERT_TRUE(ui.run_until([&] { return probe->started == 1; }));

    int seven = 7;
    ASSERT_TRUE(channel->try_send(seven));
    // 7 arrives through the channel, then the task sets got and ends, so the text reads "7 done".
    ASSERT_TRUE(ui.run_until([&] { return ui.find(by_class("waiter")).text() == "7 done"; }));
    EXPECT_EQ(probe->resumed, 1);

    // A second mount whose task is waiting when the component leaves the tree.
    show.set(false);
    ui.settle();
    show.set(true);
    ui.settle();
    // The new mount is a fresh Waiter, so its task starts again and started reaches 2.
    ASSERT_TRUE(ui.run_until([&] { return probe->started == 2; }));
    show.set(false);
    ui.settle();
    // Two mounts were removed, so there were two cleanups.
    EXPECT_EQ(probe->effect_cleanups, 2);
    EXPECT_FALSE(ui.exists(by_class("waiter")));

    int eight = 8;
    // A value sent after the waiter is gone must not wake the dropped task.
    ASSERT_TRUE(channel->try_send(eight));
    ui.settle();
    EXPECT_EQ(probe->resumed, 1) << "the cancelled task never resumed";
}

// ---- events
// ---------------------------------------------------------------------------------------

struct EventLog {
    std::vector<std::string> calls;
    bool stop_inner = false;
    bool prevent_inner = false;
};

struct BubbleProps {
    std::shared_ptr<EventLog> log;
    bool operator==(const BubbleProps&) const = default;
};

Element Bubbles(const BubbleProps& props) {
    auto log = props.log;
    return div()
        .cls("outer")
        .on("click",
            [log](Event& e) {
                // current_target is the node whose handler is running, here the outer div and not
                // the clicked button.
                log->calls.push_back("outer@" + std::to_string(e.current_target()));
            })
        .on("focus", [log] { log->calls.push_back("outer focus"); })
        .child(div().cls("middle").child(
            button()
                .cls("inner")
                .on("click",
                    [log](Event& e) {
                        log->calls.push_back("inner");
                        if (log->stop_inner)
                            e.stop_propagation();
                        if (log->prevent_inner)
                            e.prevent_default();
                    })
                .on("click", [log] { log->calls.push_back("inner second"); })));
}

TEST(Components, EventsBubbleUntilStoppedAndReportTheOutcome) {
    struct Case {
        const char* name;
        bool stop;
        bool prevent;
        std::vector<std::string> calls;
        // Judging by the cases, the first member follows prevent_default and the second follows
        // stop_propagation.
        EventOutcome outcome;
    };
    const Case cases[] = {
        {"bubbles to the ancestor",
         false,
         false,
         {"inner", "inner second", "outer@"},
         {false, false}},
        {"stopped at the target", true, false, {"inner", "inner second"}, {false, true}},
        {"default prevented, still bubbles",
         false,
         true,
         {"inner", "inner second", "outer@"},
         {true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<EventLog>();
        log->stop_inner = c.stop;
        log->prevent_inner = c.prevent;
        TestUi ui;
        ui.mount(component(Bubbles, BubbleProps{log}));
        // Node ids are known only after mounting, so the "outer@" entries are completed here.
        const auto outer_id = std::to_string(ui.find(by_class("outer")).id());
        auto outcome = ui.click(by_class("inner"));
        auto expected = c.calls;
        for (auto& call : expected) {
            if (call == "outer@")
                call += outer_id;
        }
        EXPECT_EQ(log->calls, expected);
        EXPECT_EQ(outcome, c.outcome);
    }
}

TEST(Components, NonBubblingEventsReachTheTargetOnly) {
    auto log = std::make_shared<EventLog>();
    TestUi ui;
    ui.mount(component(Bubbles, BubbleProps{log}));
    ui.dispatch(ui.find(by_class("inner")), "focus");
    // focus does not bubble, and the inner button has no focus handler, so nothing is logged.
    EXPECT_TRUE(log->calls.empty());
    ui.dispatch(ui.find(by_class("outer")), "focus");
    EXPECT_EQ(log->calls, std::vector<std::string>{"outer focus"});
}

// A composer-like field: Enter sends (and is prevented), Shift+Enter types a new line, the
// primary shortcut modifier plus "k" clears.
Element Composer() {
    auto draft = use_signal(std::string());
    auto sent = use_signal(std::vector<std::string>{});
    return div()
        .child(textarea()
                   .value(draft())
                   .on("input", [draft](Event& e) { draft.set(e.value()); })
                   .on("keydown",
                       [draft, sent](Event& e) {
                           // Shift+Enter falls through with its default left in place, so the
                           // field types a new line.
                           if (e.key() == "Enter" && !e.shift()) {
                               e.prevent_default();
                               // peek reads the current draft inside the handler, and the draft is
                               // then cleared.
                               sent.update([&](auto& s) { s.push_back(draft.peek()); });
                               draft.set("");
                           } else if (e.primary() && e.key() == "k") {
                               e.prevent_default();
                               draft.set("");
                           }
                       }))
        .child(span().cls("sent").text(std::to_string(sent().size())));
}

TEST(Components, KeysTypedIntoAFieldHonourPreventDefault) {
    TestUi ui;
    ui.mount(component(Composer));
    auto field = ui.find(by_tag("textarea"));
    ui.type_text(field, "hi");
    auto shift_enter = ui.press_key(field, KeyPress{.key = "Enter", .shift = true});
    EXPECT_FALSE(shift_enter.prevent_default);
    ui.type_text(field, "yo");
    // The unprevented Shift+Enter put a newline between the two typed texts.
    EXPECT_EQ(field.value(), "hi\nyo");

    auto enter = ui.press_key(field, KeyPress{.key = "Enter"});
    EXPECT_TRUE(enter.prevent_default);
    EXPECT_EQ(field.value(), "") << "sent, and the field follows the cleared draft";
    EXPECT_EQ(ui.find(by_class("sent")).text(), "1");

    ui.type_text(field, "abc");
    auto plain_k = ui.press_key(field, KeyPress{.key = "k"});
    EXPECT_FALSE(plain_k.prevent_default);
    // A plain k is not the shortcut, so it is typed as usual.
    EXPECT_EQ(field.value(), "abck");
    auto shortcut = ui.press_key(field, KeyPress{.key = "k", .primary = true});
    EXPECT_TRUE(shortcut.prevent_default);
    EXPECT_EQ(field.value(), "");
}

// ---- the page: scripts, element calls, head elements -------------------------------------------

struct PageProbe {
    std::optional<ScriptResult> eval_result;
    std::optional<ScriptResult> scroll_result;
    bool resumed_after_unmount = false;
};

struct PageProps {
    std::shared_ptr<PageProbe> probe;
    bool operator==(const PageProps&) const = default;
};

Element PageUser(const PageProps& props) {
    auto probe = props.probe;
    auto page = use_page();
    auto element = use_signal(std::optional<ElementHandle>());
    return div()
        .child(stylesheet("main.css"))
        .child(div()
                   .cls("scroller")
                   .on_mounted([element](ElementHandle h) { element.set(h); })
                   .on("click",
                       [probe, element] {
                           const auto& mounted = element.peek();
                           if (!mounted)
                               return;
                           spawn([probe, handle = *mounted]() -> rt::Task<void> {
                               // The answer comes back through the host, and the result lands in
                               // the probe.
                               probe->scroll_result = co_await handle.scroll_into_view(true);
                           });
                       }))
        .child(button().cls("eval").on("click", [probe, page] {
            spawn([probe, page]() -> rt::Task<void> {
                auto r = co_await page.eval("return window.__ratio || null;");
                probe->eval_result = r;
            });
        }));
}

TEST(Components, ScriptsAndElementCallsAnswerTheirTasks) {
    auto probe = std::make_shared<PageProbe>();
    TestUi ui;
    // Stands in for the page's script engine: a script that mentions __ratio succeeds with 0.25,
    // and any other fails.
    ui.host().on_script([](const std::string& script) {
        return script.find("__ratio") != std::string::npos ? ScriptResult::success(0.25)
                                                           : ScriptResult::failure("unknown");
    });
    ui.mount(component(PageUser, PageProps{probe}));
    ui.click(by_class("eval"));
    ASSERT_TRUE(ui.run_until([&] { return probe->eval_result.has_value(); }));
    EXPECT_TRUE(probe->eval_result->ok);
    EXPECT_EQ(probe->eval_result->value, 0.25);

    ui.click(by_class("scroller"));
    ASSERT_TRUE(ui.run_until([&] { return probe->scroll_result.has_value(); }));
    EXPECT_TRUE(probe->scroll_result->ok);
    ASSERT_EQ(ui.host().element_calls().size(), 1u);
    EXPECT_EQ(ui.host().element_calls()[0].node, ui.find(by_class("scroller")).id());
    EXPECT_EQ(ui.host().element_calls()[0].op, ElementOp::ScrollIntoView);
    // The true passed to scroll_into_view arrives as the smooth argument.
    EXPECT_EQ(ui.host().element_calls()[0].args, (Json{{"smooth", true}}));

    EXPECT_EQ(ui.host().head_elements(),
              std::vector<HeadElement>{(HeadElement{HeadKind::Stylesheet, "main.css"})})
        << "added once, however often the component renders";
}

TEST(Components, AnAnswerArrivingAfterUnmountResumesNothing) {
    auto probe = std::make_shared<PageProbe>();
    TestUi ui;
    ui.host().on_script([](const std::string&) { return ScriptResult::success(1); });
    ui.mount(component(PageUser, PageProps{probe}));
    // Click, but unmount before the loop delivers the answer.
    ui.host().deliver(DomEvent{ui.find(by_class("eval")).id(), "click", Json::object()});
    // Whatever the click started belongs to the component, so unmounting drops it before any
    // answer reaches the probe.
    ui.unmount();
    ui.settle();
    EXPECT_FALSE(probe->eval_result.has_value());
}

TEST(Components, ElementCallsOnARemovedElementFail) {
    TestUi ui;
    std::optional<ElementHandle> handle;
    // on_mounted runs during the mount, so handle is set by the time mount returns.
    ui.mount(div().child(span().cls("gone").on_mounted([&](ElementHandle h) { handle = h; })));
    ASSERT_TRUE(handle.has_value());
    ui.unmount();
    std::optional<ScriptResult> result;
    // Spawned on the loop directly rather than from a component, so the unmount cannot cancel it.
    auto task = rt::spawn(ui.loop().executor(),
                          [&]() -> rt::Task<void> { result = co_await handle->measure(); });
    ASSERT_TRUE(ui.run_until([&] { return result.has_value(); }));
    // The node is gone from the page, so the measure call answers with a failure.
    EXPECT_FALSE(result->ok);
}

}  // namespace
}  // namespace telmor::ui
