#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWindow GtkWindow;

namespace telmor::platform {

// The chosen files in the order given, or nothing when the user cancelled.
using FilesChosen = std::function<void(std::optional<std::vector<std::filesystem::path>>)>;

// Shows the desktop's file-open dialog over `parent` and returns at once; `done` runs on the
// UI thread when the dialog closes. The rest of the program keeps running meanwhile.
void open_files_dialog(GtkWindow* parent, const std::string& title, bool several, FilesChosen done);

}  // namespace telmor::platform
