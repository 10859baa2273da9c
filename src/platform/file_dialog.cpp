/*
 * Shows GTK's native file-open dialog and hands the chosen local paths, or nothing on cancel, to a
 * callback run from the main loop. A heap-held OpenDialog owns the dialog and the callback until
 * the response handler takes it back and deletes it. When WebDriver automation is requested and an
 * environment variable is set, that variable supplies the answer instead. That answer is delivered
 * from an idle callback, so callers see the same asynchrony either way.
 */
#include "platform/file_dialog.hpp"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>
#include <string_view>

#include "base/log/logger.hpp"
#include "platform/automation.hpp"
#include "platform/gobject_ptr.hpp"

namespace telmor::platform {
namespace {

struct OpenDialog {
    GObjectPtr<GtkFileChooserNative> dialog;
    FilesChosen done;
};

// The list and its GFile references come to the caller, so each file is wrapped in a GObjectPtr
// and the list is freed once it has been walked.
std::vector<std::filesystem::path> chosen_files(GtkFileChooser* chooser) {
    std::vector<std::filesystem::path> files;
    GSList* list = gtk_file_chooser_get_files(chooser);
    for (GSList* item = list; item != nullptr; item = item->next) {
        GObjectPtr<GFile> file(static_cast<GFile*>(item->data));
        GCharPtr path(g_file_get_path(file.get()));
        // Files without a local path (remote locations) cannot be attached.
        if (path)
            files.emplace_back(path.get());
    }
    g_slist_free(list);
    return files;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Takes back ownership of the OpenDialog allocated in open_files_dialog, so it is deleted when
    // this handler returns, after done has run.
    std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
    std::optional<std::vector<std::filesystem::path>> result;
    if (response == GTK_RESPONSE_ACCEPT)
        result = chosen_files(GTK_FILE_CHOOSER(dialog));
    // The handler is disconnected before the dialog is destroyed, so no later response can reach
    // the OpenDialog that is about to be freed.
    g_signal_handlers_disconnect_by_data(dialog, data);
    gtk_native_dialog_destroy(dialog);
    // An exception from done is logged here rather than left to escape into GTK's C signal
    // emission.
    try {
        open->done(std::move(result));
    } catch (const std::exception& e) {
        LOG_ERROR("telmor::platform", "file dialog answer handler failed",
                  log::field("error", e.what()));
    }
}

using Answer = std::optional<std::vector<std::filesystem::path>>;

// Under WebDriver the dialog cannot be driven, so the test names the answer beforehand:
// TELMOR_AUTOMATION_CHOSEN_FILES holds the paths, one a line (empty: the user cancels).
std::optional<Answer> scripted_answer() {
    const char* text = std::getenv("TELMOR_AUTOMATION_CHOSEN_FILES");
    if (!automation_requested() || text == nullptr)
        return std::nullopt;
    std::vector<std::filesystem::path> files;
    std::string_view rest = text;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        if (!line.empty())
            files.emplace_back(std::string(line));
        // A trailing newline leaves rest empty and ends the loop. For example, "a\n\nb" gives two
        // paths, because the blank line is skipped.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    // A variable holding only blank lines gives an empty Answer, which done receives as a cancel;
    // it is not treated as having no scripted answer.
    return files.empty() ? Answer() : Answer(std::move(files));
}

struct ScriptedDialog {
    FilesChosen done;
    Answer answer;
};

// Runs once, because G_SOURCE_REMOVE drops the idle source. The ScriptedDialog is deleted after
// done returns.
gboolean answer_scripted(gpointer data) {
    std::unique_ptr<ScriptedDialog> dialog(static_cast<ScriptedDialog*>(data));
    dialog->done(std::move(dialog->answer));
    return G_SOURCE_REMOVE;
}

}  // namespace

void open_files_dialog(GtkWindow* parent, const std::string& title, bool several,
                       FilesChosen done) {
    if (auto answer = scripted_answer()) {
        // Answered from the loop, as the real dialog would be, never inline.
        g_idle_add(answer_scripted, new ScriptedDialog{std::move(done), std::move(*answer)});
        return;
    }
    // Heap-allocated because it must outlive this call; on_response adopts it when the dialog
    // answers.
    auto* open = new OpenDialog{
        GObjectPtr<GtkFileChooserNative>(gtk_file_chooser_native_new(
            title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel")),
        std::move(done)};
    GtkFileChooserNative* dialog = open->dialog.get();
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), several);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace telmor::platform
