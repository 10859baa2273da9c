#include "platform/web_view_host.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string_view>

#include "base/log/logger.hpp"
#include "platform/event_delivery.hpp"
#include "platform/file_dialog.hpp"
#include "platform/page_scripts.hpp"
#include "platform/window_controls.hpp"
#include "ui/double_click.hpp"
#include "ui/mutation_json.hpp"

namespace telmor::platform {

namespace {

constexpr std::size_t kMostHeldScripts = 64;

// Events only the user makes (a key, a click, a drag): the program's answer to them is what the
// user waits for. Scrolls and size changes are not among them: a pinned list scrolls on every
// streamed chunk.
bool is_user_input(std::string_view type) {
    static constexpr std::string_view prefixes[] = {"key", "mouse", "pointer", "composition"};
    static constexpr std::string_view kinds[] = {"input",    "beforeinput", "click",
                                                 "dblclick", "contextmenu", "paste",
                                                 "cut",      "drop",        "wheel"};
    for (auto prefix : prefixes) {
        if (type.starts_with(prefix))
            return true;
    }
    return std::find(std::begin(kinds), std::end(kinds), type) != std::end(kinds);
}

}  // namespace

WebViewHost::WebViewHost(WebKitWebView* view, GtkWindow* window)
    : view_(view), window_(window), cancellable_(g_cancellable_new()) {
    // The page learns clicks from the desktop, so it tells them apart by the desktop's time.
    if (const auto interval = platform::double_click_interval())
        ui::set_double_click_interval(*interval);
}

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

// A new page starts with a main-frame load (or a new process), which makes the host wait for
// it; an announcement while the page is ready comes from no new page (a framed copy of the app,
// or a page script) and must not send the whole tree again.
void WebViewHost::on_page_ready(std::uint64_t served) {
    if (ready_) {
        if (!stray_ready_logged_) {
            LOG_WARN("telmor::platform", "a ready announcement without a new page ignored");
            stray_ready_logged_ = true;
        }
        return;
    }
    if (shown_before_) {
        LOG_WARN("telmor::platform", "the page was loaded again; showing the tree afresh",
                 log::field("nodes", shown_.size()));
    }
    // A page built from the tree it was served with needs only what changed since, which waits
    // merged in queued_; any other gets the whole tree, and nothing queued before is due.
    const bool built = served != 0 && served == served_;
    LOG_DEBUG("telmor::platform::timing", "Page ready",
              log::field("built_served_tree", built ? "yes" : "no"));
    served_ = 0;
    ready_ = true;
    shown_before_ = true;
    ++page_generation_;
    in_flight_ = 0;
    if (!built) {
        queued_.clear();
        input_order_.clear();
    }
    // The head first, so the stylesheets load while the tree is built: no frame shows it bare.
    for (const auto& head : heads_)
        send_head(head);
    if (built) {
        // Scripts held for the lost page's batch follow the tree, which the page has built.
        send_waiting();
    } else {
        // A tree of another serving (not the last) is dropped first: the whole tree follows.
        if (served != 0)
            run_page_script(view_, "window.__telmorBridge.clear()", cancellable_.get(),
                            "clear the page");
        send_batch(shown_.rebuild());
    }
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (auto& work : waiting)
        work();
}

void WebViewHost::on_page_lost() {
    ready_ = false;
    served_ = 0;
    ++page_generation_;
    in_flight_ = 0;
    // Held scripts stay: they name nodes, which the next page gets again (served with it, or
    // with the whole tree), and they follow that tree.
    queued_.clear();
}

std::string WebViewHost::page_head(const AssetReader& read) {
    std::string head = served_stylesheets(heads_, read);
    // A page served while one is shown is no new page (it announces itself to no effect): it
    // takes no tree, and the shown page keeps what waits for it.
    if (ready_)
        return head;
    served_ = ++servings_;
    queued_.clear();
    input_order_.clear();
    Json ops = ui::batch_to_json(shown_.rebuild());
    input_order_.number(ops);
    head += first_tree_block(served_, ops);
    return head;
}

void WebViewHost::send_batch(const ui::MutationBatch& batch) {
    if (batch.empty())
        return;
    if (in_flight_ > 0) {
        queued_.add(batch);
        // The answer to the user's own key or click does not wait for the page's next frame.
        if (answering_input_)
            send_waiting();
        return;
    }
    dispatch_batch(batch);
}

void WebViewHost::dispatch_batch(const ui::MutationBatch& batch) {
    ++in_flight_;
    ++batches_sent_;
    answering_input_ = false;
    Json ops = ui::batch_to_json(batch);
    input_order_.number(ops);
    const std::string body =
        "return window.__telmorBridge.applyAndAcknowledge(" + js_literal(ops) + ");";
    call_page_function(view_, body, cancellable_.get(),
                       [this, generation = page_generation_](ui::ScriptResult applied) {
                           if (generation != page_generation_)
                               return;
                           if (!applied.ok) {
                               LOG_WARN("telmor::platform", "page script failed",
                                        log::field("script", "apply"),
                                        log::field("error", applied.error));
                           }
                           if (in_flight_ > 0)
                               --in_flight_;
                           if (in_flight_ == 0)
                               send_waiting();
                       });
}

// Before any other script, and once the page has applied what it had: a script sent after a
// batch finds the nodes the batch made.
void WebViewHost::send_queued() {
    if (queued_.empty())
        return;
    const ui::MutationBatch next = queued_.take(shown_);
    if (!next.empty())
        dispatch_batch(next);
}

void WebViewHost::send_head(const ui::HeadElement& element) {
    send_queued();
    const std::string script = "window.__telmorBridge.addHead(" +
                               std::to_string(static_cast<int>(element.kind)) + ", " +
                               js_literal(Json(element.href)) + ")";
    run_page_script(view_, script, cancellable_.get(), "head element");
}

// What the page has not got yet reaches it once it is ready: after the tree it was served with,
// or with the whole tree.
void WebViewHost::apply(const ui::MutationBatch& batch) {
    shown_.apply(batch);
    input_order_.values_set(batch);
    if (ready_) {
        send_batch(batch);
    } else if (served_ != 0) {
        queued_.add(batch);
    }
}

// A script goes behind every batch made before it. While the page applies a batch, a script
// that reads the page waits and goes right behind the next batch: asking for one (a measure after
// each streamed chunk) never sends the page a batch of its own nor a layout of its own. A scroll
// or a focus goes at once when nothing waits before it, to be done before the frame that shows
// the batch.
void WebViewHost::evaluate(std::string script, ui::ResultCallback done) {
    run_script(std::move(script), std::move(done), false);
}

void WebViewHost::run_script(std::string script, ui::ResultCallback done, bool before_frame) {
    when_ready([this, before_frame, script = std::move(script), done = std::move(done)]() mutable {
        const bool behind_others = !queued_.empty() || !held_scripts_.empty();
        if (in_flight_ > 0 && (!before_frame || behind_others)) {
            held_scripts_.push_back({std::move(script), std::move(done)});
            // However many the program asks for within one frame, few wait.
            if (held_scripts_.size() >= kMostHeldScripts)
                send_waiting();
            return;
        }
        send_queued();
        call_page_function(view_, script, cancellable_.get(), std::move(done));
    });
}

// What waits for the page goes now: the merged batch first, then the scripts behind it.
void WebViewHost::send_waiting() {
    send_queued();
    auto held = std::move(held_scripts_);
    held_scripts_.clear();
    for (auto& script : held)
        call_page_function(view_, script.body, cancellable_.get(), std::move(script.done));
}

void WebViewHost::element_call(ui::NodeId node, ui::ElementOp op, Json args,
                               ui::ResultCallback done) {
    if (args.is_null())
        args = Json::object();
    const Json call = ui::element_call_to_json(node, op, args);
    std::string body = "return window.__telmorBridge.call(..." + js_literal(call) + ");";
    run_script(std::move(body), std::move(done), op != ui::ElementOp::Measure);
}

void WebViewHost::add_head_element(ui::HeadElement element) {
    heads_.push_back(element);
    if (ready_)
        send_head(element);
}

void WebViewHost::start_window_drag() {
    platform::start_window_drag(window_);
}

void WebViewHost::choose_files(std::string title, bool several, ui::ResultCallback done) {
    open_files_dialog(
        window_, title, several,
        [done = std::move(done)](std::optional<std::vector<std::filesystem::path>> chosen) {
            if (!chosen) {
                done(ui::ScriptResult::success(Json()));
                return;
            }
            Json paths = Json::array();
            for (const auto& path : *chosen)
                paths.push_back(path.string());
            done(ui::ScriptResult::success(std::move(paths)));
        });
}

void WebViewHost::deliver_file_drop(double x, double y, std::vector<std::string> paths) {
    if (paths.empty())
        return;
    const std::string script =
        "return window.__telmorBridge.nodeAt(" + Json(x).dump() + ", " + Json(y).dump() + ");";
    evaluate(script, [this, x, y, paths = std::move(paths)](ui::ScriptResult found) {
        if (!found.ok || !found.value.is_number_unsigned() || !sink_)
            return;
        ui::DomEvent drop;
        drop.target = found.value.get<ui::NodeId>();
        drop.type = "drop";
        drop.detail = Json{{"files", paths}, {"client_x", x}, {"client_y", y}};
        const ui::EventSink sink = sink_;
        (void)sink(drop);
    });
}

void WebViewHost::toggle_maximized() {
    platform::toggle_maximized(window_);
}

// A handler may set another sink while it runs, so the call goes through a copy.
ui::EventSink WebViewHost::numbering_sink() {
    return [this, sink = sink_](const ui::DomEvent& event) {
        input_order_.event_seen(event);
        if (is_user_input(event.type))
            answering_input_ = true;
        return sink ? sink(event) : ui::EventOutcome{};
    };
}

std::string WebViewHost::on_sync_event(std::string_view body) {
    return answer_event(body, numbering_sink());
}

void WebViewHost::on_async_event(std::string_view body) {
    deliver_event(body, numbering_sink());
}

}  // namespace telmor::platform
