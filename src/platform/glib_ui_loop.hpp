#pragma once

#include <poll.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "base/runtime/ui_loop.hpp"

typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;
typedef struct _GPollFD GPollFD;
typedef int (*GPollFunc)(GPollFD*, unsigned, int);

namespace telmor::platform {

// The UI loop of the program: work posted from any thread runs in the GLib main context of the
// thread that created this object. Installs itself as the process's UI loop, and its poll
// function as that context's while it lives.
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
    enum class SourceKind { queue, idle, descriptors };
    struct Watch {
        int fd;
        short events;
        std::function<void()> ready;
    };
    GSource* attach_source(SourceKind kind, int priority);
    static bool ready(GSource* source);
    static int prepare(GSource* source, int* timeout);
    static int check(GSource* source);
    static int dispatch(GSource* source, int (*)(void*), void*);
    // The context's poll: GLib's descriptors and the watched ones in one call.
    static int poll_with_watches(GPollFD* fds, unsigned count, int timeout);
    int poll_all(GPollFD* fds, unsigned count, int timeout);
    void drain();
    void run_one_idle();
    void run_ready_watches();
    void fire(WatchId watch);
    // Takes a watch out of `watches_`; its callback is the caller's.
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
    // Watched descriptors go into the context's own poll (its poll function is ours), so that a
    // wait changes nothing of GLib's: a descriptor added to its poll list makes GLib rebuild the
    // list and wake its own thread, an extra turn of the loop for every answer.
    GSource* descriptors_source_;                 // ready when a poll found a watch ready
    std::unordered_map<WatchId, Watch> watches_;  // UI thread only
    std::vector<WatchId> ready_watches_;          // found ready by the last poll
    std::vector<pollfd> poll_fds_;                // reused by each poll (GLib's are alike)
    std::vector<WatchId> polled_watches_;
    GPollFunc previous_poll_;
    GlibUiLoop* previous_polling_loop_;
    WatchId next_watch_ = 1;
};

}  // namespace telmor::platform
