#include "platform/glib_ui_loop.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace telmor::platform {

struct GlibUiLoop::Source {
    GSource base;
    GlibUiLoop* loop;
    SourceKind kind;
};

namespace {

// What a post from another thread leaves to do once its locks are let go. Only the context's
// wake-up, which takes no lock: the thread woken finds everything it needs free.
void wake_context(void* context) {
    auto* ctx = static_cast<GMainContext*>(context);
    g_main_context_wakeup(ctx);
    g_main_context_unref(ctx);
}

// The loop whose context this thread polls: GLib's poll function takes no data of its own.
thread_local GlibUiLoop* polling_loop = nullptr;

}  // namespace

// One source per queue for the loop's life: a post only sets a flag and wakes the context, where
// attaching a source per post took the context's lock and woke the UI thread while holding it
// (and this loop's own), so that the woken thread often slept again on them at once.
GSource* GlibUiLoop::attach_source(SourceKind kind, int priority) {
    static GSourceFuncs funcs{.prepare = &GlibUiLoop::prepare,
                              .check = &GlibUiLoop::check,
                              .dispatch = &GlibUiLoop::dispatch,
                              .finalize = nullptr,
                              .closure_callback = nullptr,
                              .closure_marshal = nullptr};
    GSource* source = g_source_new(&funcs, sizeof(Source));
    reinterpret_cast<Source*>(source)->loop = this;
    reinterpret_cast<Source*>(source)->kind = kind;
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
    source_ = attach_source(SourceKind::queue, G_PRIORITY_HIGH_IDLE);
    // Below everything GTK and WebKit schedule (input, the page's messages, painting) and below
    // posted work: it runs when none of them is ready.
    idle_source_ = attach_source(SourceKind::idle, G_PRIORITY_DEFAULT_IDLE);
    // As posted work: an answer the UI thread waited for is the same work as one a network
    // thread would have posted.
    descriptors_source_ = attach_source(SourceKind::descriptors, G_PRIORITY_HIGH_IDLE);
    previous_poll_ = g_main_context_get_poll_func(context_);
    previous_polling_loop_ = polling_loop;
    polling_loop = this;
    g_main_context_set_poll_func(context_, &GlibUiLoop::poll_with_watches);
    rt::set_ui_loop(this);
}

GlibUiLoop::~GlibUiLoop() {
    // Their callbacks may own coroutine frames, whose destruction posts more work: they go first,
    // and what they post goes with the queue.
    std::vector<std::function<void()>> callbacks;
    while (!watches_.empty())
        callbacks.push_back(forget(watches_.begin()->first));
    callbacks.clear();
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
    g_main_context_set_poll_func(context_, previous_poll_);
    polling_loop = previous_polling_loop_;
    for (GSource* source : {source_, idle_source_, descriptors_source_}) {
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
    const WatchId key = next_watch_++;
    const short events = what == FdEvent::readable ? POLLIN : POLLOUT;
    watches_.emplace(key, Watch{fd, events, std::move(ready)});
    return key;
}

std::function<void()> GlibUiLoop::forget(WatchId key) {
    auto it = watches_.find(key);
    if (it == watches_.end())
        return nullptr;
    auto ready = std::move(it->second.ready);
    watches_.erase(it);
    return ready;
}

void GlibUiLoop::unwatch_fd(WatchId watch) {
    // Destroyed here, once the watch is gone: it may end a task and come back here.
    auto gone = forget(watch);
}

void GlibUiLoop::fire(WatchId watch) {
    if (auto ready = forget(watch))
        ready();
}

int GlibUiLoop::poll_with_watches(GPollFD* fds, unsigned count, int timeout) {
    GlibUiLoop* loop = polling_loop;
    if (loop == nullptr)
        return g_poll(fds, count, timeout);
    return loop->poll_all(fds, count, timeout);
}

// GLib's descriptors first, then the watched ones; what the poll found of the watched is kept
// for the descriptors' source, which GLib checks next.
int GlibUiLoop::poll_all(GPollFD* fds, unsigned count, int timeout) {
    if (watches_.empty())
        return previous_poll_(fds, count, timeout);
    static_assert(sizeof(GPollFD) == sizeof(pollfd));
    poll_fds_.assign(reinterpret_cast<pollfd*>(fds), reinterpret_cast<pollfd*>(fds) + count);
    polled_watches_.clear();
    for (const auto& [key, watch] : watches_) {
        poll_fds_.push_back(pollfd{watch.fd, watch.events, 0});
        polled_watches_.push_back(key);
    }
    const int found = previous_poll_(reinterpret_cast<GPollFD*>(poll_fds_.data()),
                                     static_cast<unsigned>(poll_fds_.size()), timeout);
    if (found <= 0)
        return found;
    int glib_found = 0;
    for (unsigned i = 0; i < count; ++i) {
        fds[i].revents = static_cast<gushort>(poll_fds_[i].revents);
        glib_found += fds[i].revents != 0 ? 1 : 0;
    }
    for (std::size_t i = 0; i < polled_watches_.size(); ++i) {
        const WatchId key = polled_watches_[i];
        if (poll_fds_[count + i].revents != 0 &&
            std::find(ready_watches_.begin(), ready_watches_.end(), key) == ready_watches_.end())
            ready_watches_.push_back(key);
    }
    return glib_found;
}

void GlibUiLoop::run_ready_watches() {
    // By id: a callback may end a watch found ready in the same poll.
    std::vector<WatchId> ready;
    ready.swap(ready_watches_);
    for (const WatchId key : ready)
        fire(key);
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

// The descriptors' source is ready when the poll found a watched descriptor ready.
bool GlibUiLoop::ready(GSource* source) {
    const auto* s = reinterpret_cast<const Source*>(source);
    switch (s->kind) {
        case SourceKind::queue:
            return s->loop->pending_.load();
        case SourceKind::idle:
            return s->loop->idle_pending_.load();
        case SourceKind::descriptors:
            return !s->loop->ready_watches_.empty();
    }
    return false;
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
    switch (s->kind) {
        case SourceKind::queue:
            s->loop->drain();
            break;
        case SourceKind::idle:
            s->loop->run_one_idle();
            break;
        case SourceKind::descriptors:
            s->loop->run_ready_watches();
            break;
    }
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
