#include "platform/glib_ui_loop.hpp"

#include <glib.h>

namespace telmor::platform {

GlibUiLoop::GlibUiLoop()
    : context_(g_main_context_ref_thread_default()), owner_(std::this_thread::get_id()) {
    rt::set_ui_loop(this);
}

GlibUiLoop::~GlibUiLoop() {
    tear_down(mutex_, queue_);
    g_main_context_unref(context_);
}

void GlibUiLoop::post(std::function<void()> fn) {
    bool schedule = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(fn));
        schedule = !scheduled_;
        scheduled_ = true;
    }
    // One idle source drains everything queued meanwhile, so a burst of posts costs one wake-up.
    if (schedule) {
        GSource* source = g_idle_source_new();
        g_source_set_priority(source, G_PRIORITY_DEFAULT);
        g_source_set_callback(source, &GlibUiLoop::drain, this, nullptr);
        g_source_attach(source, context_);
        g_source_unref(source);
    }
}

int GlibUiLoop::drain(void* data) {
    auto* self = static_cast<GlibUiLoop*>(data);
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(self->mutex_);
        batch.swap(self->queue_);
        self->scheduled_ = false;
    }
    for (auto& fn : batch)
        fn();
    return G_SOURCE_REMOVE;
}

}  // namespace telmor::platform
