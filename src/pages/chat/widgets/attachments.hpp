#pragma once

#include <string>
#include <vector>

#include "chat/types.hpp"

namespace telmor::pages {

// Appends each file, in order, unless an attachment with exactly its path is already in the
// list (earlier files of the same batch included). Paths are bytes from the file system: bytes
// that are not UTF-8 become U+FFFD; the shown name is the path's last component.
std::vector<chat::AttachedFile> with_files_added(std::vector<chat::AttachedFile> attachments,
                                                 const std::vector<std::string>& paths);

}  // namespace telmor::pages
