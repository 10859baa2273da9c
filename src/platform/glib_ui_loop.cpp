#include "platform/glib_ui_loop.hpp"

#include <glib.h>

#include <utility>

namespace telmor::platform {

GlibUiLoop::GlibUiLoop()
    : context_(g_main_context_ref_thread_default()), owner_(std::this_thread::get_id()) {
    rt::set_ui_loop(this);
}

GlibUiLoop::~GlibUiLoop() {
    {
        // Work posted while the queue is torn down stays queued and goes with it: no new drain
        // may be scheduled for a loop that is ending.
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    tear_down(mutex_, queue_);
    if (drain_source_ != nullptr) {
        g_source_destroy(drain_source_);
        g_source_unref(drain_source_);
    }
    g_main_context_unref(context_);
}

void GlibUiLoop::post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(fn));
    if (scheduled_ || ending_)
        return;
    scheduled_ = true;
    // One idle source drains everything queued meanwhile, so a burst of posts costs one wake-up.
    // It is kept, so that one still pending when the loop ends is removed with it.
    // At WebKit's own priority for its messages from the page (key and input events, batches
    // applied, WebDriver's answers: G_PRIORITY_HIGH_IDLE), so that GLib runs both at each turn of
    // the loop. Above it, work that keeps coming (a stream's chunks, each posted while the one
    // before is applied) is ready at every turn and held those messages back until the stream
    // ended, GLib running only the most urgent ready sources. Below it, renders fall behind the
    // typing they answer, and the field's value they carry overwrites newer keys in the page.
    drain_source_ = g_idle_source_new();
    g_source_set_priority(drain_source_, G_PRIORITY_HIGH_IDLE);
    g_source_set_callback(drain_source_, &GlibUiLoop::drain, this, nullptr);
    g_source_attach(drain_source_, context_);
}

int GlibUiLoop::drain(void* data) {
    auto* self = static_cast<GlibUiLoop*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->mutex_);
        batch.swap(self->queue_);
        self->scheduled_ = false;
        if (self->drain_source_ != nullptr)
            g_source_unref(std::exchange(self->drain_source_, nullptr));
    }
    for (auto& fn : batch)
        fn();
    return G_SOURCE_REMOVE;
}

}  // namespace telmor::platform
