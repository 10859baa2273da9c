#include "platform/web_view_host.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include "base/log/logger.hpp"
#include "platform/event_delivery.hpp"
#include "platform/page_scripts.hpp"
#include "platform/window_controls.hpp"
#include "ui/mutation_json.hpp"

namespace telmor::platform {

WebViewHost::WebViewHost(WebKitWebView* view, GtkWindow* window)
    : view_(view), window_(window), cancellable_(g_cancellable_new()) {}

WebViewHost::~WebViewHost() {
    g_cancellable_cancel(cancellable_.get());
}

void WebViewHost::when_ready(std::function<void()> work) {
    if (ready_) {
        work();
    } else {
        waiting_.push_back(std::move(work));
    }
}

void WebViewHost::on_page_ready() {
    if (ready_) {
        // A reloaded page has lost every node the tree made; nothing can bring them back.
        LOG_ERROR("telmor::platform", "the page was loaded again; its content is gone");
        return;
    }
    ready_ = true;
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& work : waiting)
        work();
}

void WebViewHost::apply(const ui::MutationBatch& batch) {
    if (batch.empty())
        return;
    std::string script =
        "window.__telmorBridge.apply(" + js_literal(ui::batch_to_json(batch)) + ")";
    when_ready([this, script = std::move(script)] {
        run_page_script(view_, script, cancellable_.get(), "apply");
    });
}

void WebViewHost::evaluate(std::string script, ui::ResultCallback done) {
    when_ready([this, script = std::move(script), done = std::move(done)]() mutable {
        call_page_function(view_, script, cancellable_.get(), std::move(done));
    });
}

void WebViewHost::element_call(ui::NodeId node, ui::ElementOp op, Json args,
                               ui::ResultCallback done) {
    if (args.is_null())
        args = Json::object();
    const Json call = ui::element_call_to_json(node, op, args);
    std::string body = "return window.__telmorBridge.call(..." + js_literal(call) + ");";
    evaluate(std::move(body), std::move(done));
}

void WebViewHost::add_head_element(ui::HeadElement element) {
    std::string script = "window.__telmorBridge.addHead(" +
                         std::to_string(static_cast<int>(element.kind)) + ", " +
                         js_literal(Json(element.href)) + ")";
    when_ready([this, script = std::move(script)] {
        run_page_script(view_, script, cancellable_.get(), "head element");
    });
}

void WebViewHost::start_window_drag() {
    platform::start_window_drag(window_);
}

void WebViewHost::toggle_maximized() {
    platform::toggle_maximized(window_);
}

// A handler may set another sink while it runs, so the call goes through a copy.
std::string WebViewHost::on_sync_event(std::string_view body) {
    const ui::EventSink sink = sink_;
    return answer_event(body, sink);
}

void WebViewHost::on_async_event(std::string_view body) {
    const ui::EventSink sink = sink_;
    deliver_event(body, sink);
}

}  // namespace telmor::platform
