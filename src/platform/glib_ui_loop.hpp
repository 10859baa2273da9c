#pragma once

#include <deque>
#include <mutex>
#include <thread>

#include "base/runtime/ui_loop.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

namespace telmor::platform {

// The UI loop of the program: work posted from any thread runs in the GLib main context of the
// thread that created this object. Installs itself as the process's UI loop.
class GlibUiLoop final : public rt::UiLoop {
  public:
    GlibUiLoop();
    ~GlibUiLoop() override;
    GlibUiLoop(const GlibUiLoop&) = delete;
    GlibUiLoop& operator=(const GlibUiLoop&) = delete;

    void post(std::function<void()> fn) override;
    bool running_in_this_thread() const override { return std::this_thread::get_id() == owner_; }

  private:
    static int drain(void* self);

    GMainContext* context_;
    std::thread::id owner_;
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
    bool ending_ = false;
    GSource* drain_source_ = nullptr;  // the scheduled drain, while one is
};

}  // namespace telmor::platform
