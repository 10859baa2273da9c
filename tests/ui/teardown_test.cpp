/*
 * Checks that the framework copes when code it calls destroys the Root or Renderer that called it.
 * Each test keeps the tree in a pointer that the callback can reset. The cases are an effect that
 * resets its Root, a click handler that resets the Renderer during dispatch, and a mounted
 * callback that resets it before its sibling mounts. The last test checks that a Renderer created
 * inside an effect still renders. All queued work runs when the test calls run_until_idle on the
 * fixture's loop.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/runtime/test_ui_loop.hpp"
#include "ui/renderer.hpp"
#include "ui/testing/test_host.hpp"
#include "ui/ui.hpp"

// Code the framework calls (an effect, a clean-up, a handler, a mounted callback) may end the
// very scope or tree that called it: closing a page does exactly that. The framework must not
// touch what is gone afterwards.
namespace telmor::ui {
namespace {

class TeardownTest : public ::testing::Test {
  protected:
    // Effects and renders run when a test calls run_until_idle on this loop, so each assertion
    // follows such a call.
    rt::TestUiLoop loop;
};

TEST_F(TeardownTest, AnEffectThatEndsItsOwnScopeStillHasItsCleanupRun) {
    // Held in a unique_ptr so the effect can destroy its own Root through reset.
    auto root = std::make_unique<Root>();
    auto trigger = root->signal(0);
    int cleanups = 0;
    // Reading trigger makes the effect depend on it, so setting trigger reruns this effect.
    root->effect([&]() -> std::function<void()> {
        if (trigger() == 1)
            root.reset();
        // The clean-up captures cleanups by reference, which is safe because that local outlives
        // root.
        return [&] { ++cleanups; };
    });
    loop.run_until_idle();
    ASSERT_EQ(cleanups, 0);

    // Setting trigger to 1 runs the first run's clean-up (count 1). The rerun then resets root,
    // ending the scope before the new clean-up is returned, and that clean-up must still run
    // (count 2).
    trigger.set(1);
    loop.run_until_idle();
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(cleanups, 2) << "the first run's clean-up, and the one returned as the scope ended";
}

struct CloserProps {
    // The Renderer lives in this shared holder, and the same holder goes into its own props, so a
    // handler can destroy the tree that is dispatching to it.
    std::shared_ptr<std::unique_ptr<Renderer>> tree;
    std::shared_ptr<std::vector<std::string>> calls;
    bool operator==(const CloserProps&) const = default;
};

Element Closer(const CloserProps& p) {
    auto calls = p.calls;
    auto tree = p.tree;
    // The clean-up records "cleanup" when the component's scope ends, which here happens only when
    // the tree is reset.
    use_effect([calls, tree] { return [calls] { calls->push_back("cleanup"); }; });
    // The button has a second click handler and sits inside a div with its own click handler. The
    // expected calls stop at "close" and "cleanup", so neither the second handler nor the bubbling
    // to the outer div may run after the reset.
    return div()
        .cls("outer")
        .on("click", [calls] { calls->push_back("outer"); })
        .child(button()
                   .cls("close")
                   .on("click",
                       [calls, tree] {
                           calls->push_back("close");
                           tree->reset();
                       })
                   .on("click", [calls] { calls->push_back("second"); }));
}

TEST_F(TeardownTest, AHandlerThatClosesItsTreeEndsTheDispatch) {
    testing::TestHost host;
    auto tree = std::make_shared<std::unique_ptr<Renderer>>();
    auto calls = std::make_shared<std::vector<std::string>>();
    *tree = std::make_unique<Renderer>(host, component(Closer, CloserProps{tree, calls}));
    loop.run_until_idle();
    // at(0) throws if the close button was not rendered.
    const auto button = host.dom().find_all(testing::by_class("close")).at(0);

    host.deliver(DomEvent{button, "click", Json::object()});
    loop.run_until_idle();
    EXPECT_EQ(*tree, nullptr);
    EXPECT_EQ(*calls, (std::vector<std::string>{"close", "cleanup"}))
        << "nothing of the closed tree answers the rest of the event";
}

// The first child's mounted callback resets the tree, so the second child's callback must never
// run.
Element MountCloser(const CloserProps& p) {
    auto tree = p.tree;
    auto calls = p.calls;
    return div()
        .child(div().cls("first").on_mounted([tree, calls](ElementHandle) {
            calls->push_back("first");
            tree->reset();
        }))
        .child(
            div().cls("second").on_mounted([calls](ElementHandle) { calls->push_back("second"); }));
}

struct ShowProps {
    Signal<bool> show;
    CloserProps inner;
    bool operator==(const ShowProps&) const = default;
};

// Because show starts false, MountCloser mounts on an update rather than on the first render.
Element ShowMountCloser(const ShowProps& p) {
    return p.show() ? component(MountCloser, p.inner) : nothing();
}

TEST_F(TeardownTest, AMountedCallbackThatClosesItsTreeIsTheLastOne) {
    testing::TestHost host;
    auto tree = std::make_shared<std::unique_ptr<Renderer>>();
    auto calls = std::make_shared<std::vector<std::string>>();
    Root root;
    auto show = root.signal(false);
    *tree = std::make_unique<Renderer>(
        host, component(ShowMountCloser, ShowProps{show, CloserProps{tree, calls}}));
    show.set(true);
    loop.run_until_idle();
    EXPECT_EQ(*tree, nullptr);
    // Only "first" is recorded: once the tree is gone, no later mounted callback runs.
    EXPECT_EQ(*calls, std::vector<std::string>{"first"});
}

TEST_F(TeardownTest, ATreeMountedByAnEffectReachesItsPage) {
    testing::TestHost host;
    std::unique_ptr<Renderer> tree;
    Root root;
    // The Renderer is created while an effect is running; it must still render into the host.
    root.effect([&] { tree = std::make_unique<Renderer>(host, div().cls("opened")); });
    loop.run_until_idle();
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(host.dom().find_all(testing::by_class("opened")).size(), 1u);
}

}  // namespace
}  // namespace telmor::ui
