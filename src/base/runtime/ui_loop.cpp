#include "base/runtime/ui_loop.hpp"

#include <atomic>
#include <stdexcept>

namespace telmor::rt {
namespace {
std::atomic<UiLoop*> current_loop{nullptr};
}

void set_ui_loop(UiLoop* loop) { current_loop.store(loop); }

UiLoop& ui_loop() {
    auto* loop = current_loop.load();
    if (loop == nullptr) throw std::logic_error("no UI loop is installed");
    return *loop;
}

UiExecutor ui_executor() { return UiExecutor(ui_loop()); }

}  // namespace telmor::rt
