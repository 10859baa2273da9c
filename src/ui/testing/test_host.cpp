/*
 * Implements the Host that component tests run against. apply hands each batch to the TestDom,
 * then counts it, keeps a copy and shows it to an optional observer. deliver passes an event to
 * the current sink at once. evaluate, choose_files and element_call record the request, compute
 * the answer at call time from the test's handler or a default, and post the callback to the UI
 * loop, so the caller sees it only on a later turn, as on the page.
 */
#include "ui/testing/test_host.hpp"

#include "base/runtime/ui_loop.hpp"

namespace telmor::ui::testing {

void TestHost::apply(const MutationBatch& batch) {
    // The DOM applies the batch first, so a batch that throws is neither counted, kept nor seen by
    // the observer.
    dom_.apply(batch);
    ++batches_;
    last_batch_ = batch;
    if (apply_observer_)
        apply_observer_(batch);
}

EventOutcome TestHost::deliver(const DomEvent& event) {
    // A handler that ends the tree replaces the sink while it runs, so call a copy.
    const EventSink sink = sink_;
    if (!sink)
        return {};
    return sink(event);
}

void TestHost::evaluate(std::string script, ResultCallback done) {
    scripts_.push_back(script);
    // The answer is fixed now, at the call; a handler set afterwards does not change it.
    auto result =
        script_handler_ ? script_handler_(script) : ScriptResult::failure("no script handler");
    rt::ui_loop().post([done = std::move(done), result = std::move(result)] { done(result); });
}

void TestHost::choose_files(std::string title, bool several, ResultCallback done) {
    ++file_dialogs_;
    std::optional<std::vector<std::string>> chosen;
    if (files_handler_)
        chosen = files_handler_(title, several);
    // A cancel becomes a JSON null, still delivered as a success.
    Json answer = chosen ? Json(*chosen) : Json();
    rt::ui_loop().post([done = std::move(done), answer = std::move(answer)] {
        done(ScriptResult::success(answer));
    });
}

void TestHost::element_call(NodeId node, ElementOp op, Json args, ResultCallback done) {
    // Every call is recorded, even one that then fails.
    RecordedElementCall call{node, op, std::move(args)};
    element_calls_.push_back(call);
    ScriptResult result;
    // A node that was removed or is not attached fails before the handler is asked, so the handler
    // sees only attached nodes.
    if (!dom_.contains(node) || !dom_.node(node).attached) {
        result = ScriptResult::failure("no such element");
    } else if (element_handler_) {
        result = element_handler_(call);
    } else if (op == ElementOp::Measure) {
        result = ScriptResult::success(Json{{"x", 0},
                                            {"y", 0},
                                            {"width", 0},
                                            {"height", 0},
                                            {"scroll_top", 0},
                                            {"scroll_left", 0},
                                            {"scroll_width", 0},
                                            {"scroll_height", 0},
                                            {"client_width", 0},
                                            {"client_height", 0}});
    } else {
        result = ScriptResult::success(nullptr);
    }
    // The callback runs on a later turn of the UI loop, never inside this call.
    rt::ui_loop().post([done = std::move(done), result = std::move(result)] { done(result); });
}

}  // namespace telmor::ui::testing
