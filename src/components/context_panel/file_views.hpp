#pragma once

#include <string>

#include "ui/element.hpp"

// The views of a file tab: its code with numbered, highlighted lines; its pending changes as a
// diff; its Markdown rendered. Each loads its text from the agent when shown and again when the
// agent connection or the project's working directory changes.
namespace telmor::components {

struct FileViewProps {
    std::string path;  // relative to the project's root, as the opener gave it
    friend bool operator==(const FileViewProps&, const FileViewProps&) = default;
};

ui::Element CodeFileView(const FileViewProps& props);
ui::Element DiffFileView(const FileViewProps& props);
ui::Element MarkdownPreviewView(const FileViewProps& props);

}  // namespace telmor::components
