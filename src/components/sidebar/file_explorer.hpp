#pragma once

#include "ui/element.hpp"

namespace telmor::components {

// The sidebar's file tree of the effective path: folders expand in place from the tree held,
// files open as context tabs, and each entry's menu renames or deletes it.
ui::Element FileExplorer();

}  // namespace telmor::components
