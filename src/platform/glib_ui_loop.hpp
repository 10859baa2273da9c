#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "base/runtime/ui_loop.hpp"
#include "base/unique_fd.hpp"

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

    Wake queue(std::function<void()> fn) override;
    void post_when_idle(std::function<void()> fn) override;
    bool running_in_this_thread() const override { return std::this_thread::get_id() == owner_; }
    WatchId watch_fd(int fd, FdEvent what, std::function<void()> ready) override;
    void unwatch_fd(WatchId watch) override;

  private:
    struct Source;
    struct FdWatch;
    enum class SourceKind { queue, idle, descriptors };
    struct Watch {
        int fd;
        GSource* source;  // null: in `epoll_`
        std::function<void()> ready;
    };
    GSource* attach_source(SourceKind kind, int priority);
    static bool ready(GSource* source);
    static int prepare(GSource* source, int* timeout);
    static int check(GSource* source);
    static int dispatch(GSource* source, int (*)(void*), void*);
    void drain();
    void run_one_idle();
    void run_ready_watches();
    void fire(WatchId watch);
    // Takes a watch out of `watches_` and out of what polls it; its callback is the caller's.
    std::function<void()> forget(WatchId watch);

    GMainContext* context_;
    std::thread::id owner_;
    GSource* source_;  // runs the queue whenever `pending_` is set
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    std::atomic<bool> pending_{false};  // written under `mutex_`, read by the source without it
    bool ending_ = false;
    // Work that waits for the UI thread to have nothing more urgent, one piece per turn.
    GSource* idle_source_;
    std::deque<std::function<void()>> idle_queue_;
    std::atomic<bool> idle_pending_{false};  // as `pending_`
    // Watched descriptors, in an epoll set that stays in the context's poll list, so that a wait
    // changes only that set: a source attached per wait made GLib rebuild its poll list and wake
    // its own thread twice (attach and removal), an extra turn of the loop for every answer.
    UniqueFd epoll_;
    GSource* descriptors_source_;                 // polls `epoll_`
    std::unordered_map<WatchId, Watch> watches_;  // UI thread only
    WatchId next_watch_ = 1;
};

}  // namespace telmor::platform
