#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gobject_ptr.hpp"
#include "platform/input_order.hpp"
#include "platform/page_head.hpp"
#include "platform/pending_batch.hpp"
#include "ui/host.hpp"
#include "ui/page_mirror.hpp"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GtkWindow GtkWindow;
typedef struct _GCancellable GCancellable;

namespace telmor::platform {

// The component tree's host in the desktop window: batches, scripts, element calls and head
// elements go to assets/bridge.js in the web view; the page's events come back through
// on_sync_event/on_async_event. Work asked for before the page has loaded waits for it, in order.
//
// The page can be lost (its web process crashed, or it was loaded again): the host keeps a
// mirror of what the page shows and its head elements. A page loading anew is served with the
// tree as it stands and, once it announces itself, gets what changed since, before any waiting
// work; a page that built no such tree gets the whole tree then.
class WebViewHost final : public ui::Host {
  public:
    // Borrows both; they outlive the host.
    WebViewHost(WebKitWebView* view, GtkWindow* window);
    ~WebViewHost() override;
    WebViewHost(const WebViewHost&) = delete;
    WebViewHost& operator=(const WebViewHost&) = delete;

    void apply(const ui::MutationBatch& batch) override;
    void set_event_sink(ui::EventSink sink) override { sink_ = std::move(sink); }
    void evaluate(std::string script, ui::ResultCallback done) override;
    void element_call(ui::NodeId node, ui::ElementOp op, Json args,
                      ui::ResultCallback done) override;
    void add_head_element(ui::HeadElement element) override;
    void start_window_drag() override;
    void toggle_maximized() override;
    void choose_files(std::string title, bool several, ui::ResultCallback done) override;

    // From the page: an event waiting for its outcome (answered with JSON text), an event
    // nobody waits for, and the bridge announcing it is ready.
    std::string on_sync_event(std::string_view body);
    void on_async_event(std::string_view body);
    // `served`: the serving whose tree the page built before announcing itself (none: it holds
    // nothing of ours yet).
    void on_page_ready(std::uint64_t served = 0);
    // The page is going away (a new load started, or its process ended): work waits for the
    // next one.
    void on_page_lost();

    // The end of the served page's head: the stylesheets (read with `read`), and for a page
    // loading anew the tree as it stands, which then needs only what changes after it once the
    // page is ready.
    std::string page_head(const AssetReader& read);

    bool page_ready() const { return ready_; }
    const std::vector<ui::HeadElement>& head_elements() const { return heads_; }
    // What waits for the page while it applies a batch: operations, and scripts.
    const PendingBatch& pending() const { return queued_; }
    std::size_t held_scripts() const { return held_scripts_.size(); }
    // Batches sent to the page so far (a page served with the tree needs none to show it).
    std::size_t batches_sent() const { return batches_sent_; }

    // Files dropped on the view at a point of the page: delivered as a "drop" event with the
    // paths in "files" to the node under the point (the page itself never learns them).
    void deliver_file_drop(double x, double y, std::vector<std::string> paths);

  private:
    void when_ready(std::function<void()> work);
    void send_batch(const ui::MutationBatch& batch);
    void dispatch_batch(const ui::MutationBatch& batch);
    void send_queued();
    void send_waiting();
    // Runs `script` behind every batch made before it; `before_frame`: a scroll or a focus, which
    // goes at once when nothing waits before it.
    void run_script(std::string script, ui::ResultCallback done, bool before_frame);
    void send_head(const ui::HeadElement& element);
    // The sink, through the input numbering.
    ui::EventSink numbering_sink();

    WebKitWebView* view_;
    GtkWindow* window_;
    GObjectPtr<GCancellable> cancellable_;
    ui::EventSink sink_;
    bool ready_ = false;
    bool shown_before_ = false;
    bool stray_ready_logged_ = false;
    ui::PageMirror shown_;
    std::vector<ui::HeadElement> heads_;
    std::vector<std::function<void()>> waiting_;
    // Batches the page has not finished applying, and what came meanwhile, merged: however many
    // batches the program makes (one per streamed chunk), the page applies and lays out one at
    // a time with all that is new, never a queue of them, and each element's latest state once.
    std::size_t in_flight_ = 0;
    PendingBatch queued_;
    // A batch made in answer to the user's input is sent at once, even while one is applied.
    bool answering_input_ = false;
    // Scripts that wait for the batch the page applies; they follow the next batch.
    struct HeldScript {
        std::string body;
        ui::ResultCallback done;
    };
    std::vector<HeldScript> held_scripts_;
    std::uint64_t page_generation_ = 0;  // a new page drops what was sent to the one before
    // The last serving of the page with the tree in it, while that page loads (0: none). What
    // changes meanwhile waits in queued_.
    std::uint64_t servings_ = 0;
    std::uint64_t served_ = 0;
    std::size_t batches_sent_ = 0;
    InputOrder input_order_;
};

}  // namespace telmor::platform
