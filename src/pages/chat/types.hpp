#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace telmor::chat {

// A file attached to an outgoing message.
struct AttachedFile {
    std::string path;
    std::string name;  // as shown
    friend bool operator==(const AttachedFile&, const AttachedFile&) = default;
};

// The page shown beside the sidebar instead of the pane tree.
enum class OverlayView : std::uint8_t { ProjectOverview, Settings, SignIn, AddNode };

// Which list the sidebar shows.
enum class SidebarMode : std::uint8_t { Chats, Files, Git };

// One entry of the project list.
struct ProjectInfo {
    std::string id;
    std::string name;
    friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
};

// The runtime of one shell pane: handles shared between the pane's map entry and its task,
// which runs on other threads, hence the locks.
struct PaneShellState {
    struct Screen {
        std::mutex mutex;
        std::string html;  // the screen as HTML, or the error line
    };
    // Writes bytes to the shell's input; false once the shell has gone.
    using ByteWriter = std::function<bool(std::string_view bytes)>;
    struct Writer {
        std::mutex mutex;
        std::optional<ByteWriter> write;  // empty until the shell has started
    };

    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::shared_ptr<Writer> writer = std::make_shared<Writer>();

    // Copies share the handles, so two states are the same runtime when they share them.
    friend bool operator==(const PaneShellState& a, const PaneShellState& b) {
        return a.screen == b.screen && a.alive == b.alive && a.writer == b.writer;
    }
};

}  // namespace telmor::chat
