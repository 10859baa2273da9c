#include "platform/glib_ui_loop.hpp"

#include <glib-unix.h>
#include <glib.h>

#include <utility>

namespace telmor::platform {

struct GlibUiLoop::Source {
    GSource base;
    GlibUiLoop* loop;
    bool idle;  // runs the idle queue, a piece at a time
};

struct GlibUiLoop::FdWatch {
    GlibUiLoop* loop;
    WatchId id;
    std::function<void()> ready;

    static gboolean fire(gint /*fd*/, GIOCondition /*condition*/, gpointer data) {
        auto* watch = static_cast<FdWatch*>(data);
        auto ready = std::move(watch->ready);
        auto& watches = watch->loop->watches_;
        if (auto it = watches.find(watch->id); it != watches.end()) {
            g_source_unref(it->second);  // the map's; the context's goes when this returns
            watches.erase(it);
        }
        ready();
        return G_SOURCE_REMOVE;
    }
};

namespace {

// What a post from another thread leaves to do once its locks are let go. Only the context's
// wake-up, which takes no lock: the thread woken finds everything it needs free.
void wake_context(void* context) {
    auto* ctx = static_cast<GMainContext*>(context);
    g_main_context_wakeup(ctx);
    g_main_context_unref(ctx);
}

}  // namespace

// One source per queue for the loop's life: a post only sets a flag and wakes the context, where
// attaching a source per post took the context's lock and woke the UI thread while holding it
// (and this loop's own), so that the woken thread often slept again on them at once.
GSource* GlibUiLoop::attach_source(bool idle, int priority) {
    static GSourceFuncs funcs{.prepare = &GlibUiLoop::prepare,
                              .check = &GlibUiLoop::check,
                              .dispatch = &GlibUiLoop::dispatch,
                              .finalize = nullptr,
                              .closure_callback = nullptr,
                              .closure_marshal = nullptr};
    GSource* source = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source)->loop = this;
    reinterpret_cast<Source*>(source)->idle = idle;
    g_source_set_priority(source, priority);
    // Work posted from a nested main loop (one run from inside a posted call) still runs.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, context_);
    return source;
}

GlibUiLoop::GlibUiLoop()
    : context_(g_main_context_ref_thread_default()), owner_(std::this_thread::get_id()) {
    // At WebKit's own priority for its messages from the page (key and input events, batches
    // applied, WebDriver's answers: G_PRIORITY_HIGH_IDLE), so that GLib runs both at each turn of
    // the loop. Above it, work that keeps coming (a stream's chunks, each posted while the one
    // before is applied) is ready at every turn and held those messages back until the stream
    // ended, GLib running only the most urgent ready sources. Below it, renders fall behind the
    // typing they answer.
    source_ = attach_source(false, G_PRIORITY_HIGH_IDLE);
    // Below everything GTK and WebKit schedule (input, the page's messages, painting) and below
    // posted work: it runs when none of them is ready.
    idle_source_ = attach_source(true, G_PRIORITY_DEFAULT_IDLE);
    rt::set_ui_loop(this);
}

GlibUiLoop::~GlibUiLoop() {
    // Their callbacks may own coroutine frames, whose destruction posts more work: they go first,
    // and what they post goes with the queue.
    auto watches = std::move(watches_);
    watches_.clear();
    for (auto& [key, source] : watches) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    {
        // Work posted while the queue is torn down stays queued and goes with it.
        std::lock_guard lock(mutex_);
        ending_ = true;
        // Goes with the rest, in the one tear-down.
        for (auto& fn : idle_queue_)
            queue_.push_back(std::move(fn));
        idle_queue_.clear();
    }
    tear_down(mutex_, queue_);
    for (GSource* source : {source_, idle_source_}) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    g_main_context_unref(context_);
}

rt::UiLoop::Wake GlibUiLoop::queue(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    // A burst of posts costs one wake-up: the drain takes everything queued meanwhile. The UI
    // thread needs no waking by itself: the source is asked before the loop sleeps.
    if (pending_.exchange(true) || ending_ || std::this_thread::get_id() == owner_)
        return {};
    // The reference keeps the context for a wake-up that comes after the loop has gone.
    return Wake(&wake_context, g_main_context_ref(context_));
}

rt::UiLoop::WatchId GlibUiLoop::watch_fd(int fd, FdEvent what, std::function<void()> ready) {
    const WatchId watch = next_watch_++;
    GSource* source = g_unix_fd_source_new(fd, what == FdEvent::readable ? G_IO_IN : G_IO_OUT);
    // As posted work: an answer the UI thread waited for is the same work as one a network
    // thread would have posted.
    g_source_set_priority(source, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(source, G_SOURCE_FUNC(&FdWatch::fire),
                          new FdWatch{this, watch, std::move(ready)},
                          [](void* data) { delete static_cast<FdWatch*>(data); });
    g_source_attach(source, context_);
    watches_.emplace(watch, source);
    return watch;
}

void GlibUiLoop::unwatch_fd(WatchId watch) {
    auto it = watches_.find(watch);
    if (it == watches_.end())
        return;
    GSource* source = it->second;
    watches_.erase(it);
    // Destroys the callback, which may end a task and come back here.
    g_source_destroy(source);
    g_source_unref(source);
}

void GlibUiLoop::post_when_idle(std::function<void()> fn) {
    Wake wake;  // goes after the lock is let go
    std::lock_guard lock(mutex_);
    if (ending_) {
        queue_.push_back(std::move(fn));
        return;
    }
    idle_queue_.push_back(std::move(fn));
    if (!idle_pending_.exchange(true) && std::this_thread::get_id() != owner_)
        wake = Wake(&wake_context, g_main_context_ref(context_));
}

bool GlibUiLoop::ready(GSource* source) {
    const auto* s = reinterpret_cast<const Source*>(source);
    return (s->idle ? s->loop->idle_pending_ : s->loop->pending_).load();
}

int GlibUiLoop::prepare(GSource* source, int* timeout) {
    *timeout = -1;
    return ready(source) ? TRUE : FALSE;
}

int GlibUiLoop::check(GSource* source) {
    return ready(source) ? TRUE : FALSE;
}

int GlibUiLoop::dispatch(GSource* source, int (*)(void*), void*) {
    auto* s = reinterpret_cast<Source*>(source);
    if (s->idle)
        s->loop->run_one_idle();
    else
        s->loop->drain();
    return G_SOURCE_CONTINUE;
}

void GlibUiLoop::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        pending_.store(false);
    }
    for (auto& fn : batch)
        fn();
}

// One piece per turn of the loop: whatever became ready while it ran goes before the next.
void GlibUiLoop::run_one_idle() {
    std::function<void()> next;
    {
        std::lock_guard lock(mutex_);
        if (idle_queue_.empty()) {
            idle_pending_.store(false);
            return;
        }
        next = std::move(idle_queue_.front());
        idle_queue_.pop_front();
        idle_pending_.store(!idle_queue_.empty());
    }
    next();
}

}  // namespace telmor::platform
