#pragma once

#include <cstdint>
#include <string>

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

}  // namespace telmor::chat
