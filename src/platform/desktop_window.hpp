#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/compositing.hpp"
#include "platform/file_dialog.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/png.hpp"
#include "platform/web_view_host.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkWindow GtkWindow;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;

namespace telmor::platform {

class AppScheme;

struct WindowConfig {
    std::string title = "Telmor Nightly";
    int width = 1400;
    int height = 900;
    // The smallest size the window can be given (0: no minimum): what the page's layout needs
    // to show everything, so the window system cannot clip it.
    int min_width = 0;
    int min_height = 0;
    // Where the page's files are; empty: find_assets_dir().
    std::filesystem::path assets_dir;
    // Let a WebDriver session drive this window's web view (tests only).
    bool automation = false;
    // Avoid: the web view never composites (launch() decides from the GL renderer); unset:
    // Keep. Asked for, like page_style, once the view is built and just before the page loads,
    // so building the window overlaps the queries these wait for.
    std::function<Compositing()> compositing;
    // CSS the page gets before its own sheets and with their standing.
    std::function<std::string()> page_style;
};

// The native window: a GTK window holding the web view that shows the page from the assets
// folder, and the host that connects the page to the component tree. GTK must be initialised.
class DesktopWindow {
  public:
    explicit DesktopWindow(const WindowConfig& config);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    WebViewHost& host() { return *host_; }
    void show();
    // Called once when the user closes the window.
    void on_closed(std::function<void()> closed) { closed_ = std::move(closed); }

    bool set_icon(std::span<const std::uint8_t> png);
    bool set_icon(const RgbaImage& image);
    void open_files(const std::string& title, bool several, FilesChosen done);
    void write_clipboard(const std::string& text);

    GtkWindow* gtk_window() const;
    WebKitWebView* web_view() const { return view_.get(); }

    // From the web view: its page's process has ended (`how`), and a page announced itself.
    void page_process_ended(const char* how);
    void page_shown();
    // The navigation policy's view of the program's own page loads: one is expected from
    // load_page() until the view starts it.
    bool own_load_expected() const { return own_load_expected_; }
    void own_load_started() { own_load_expected_ = false; }

  private:
    void load_page();

    GtkWidget* window_;
    GObjectPtr<WebKitWebContext> context_;
    GObjectPtr<WebKitWebView> view_;
    std::shared_ptr<AppScheme> scheme_;
    std::unique_ptr<WebViewHost> host_;
    std::function<void()> closed_;
    SignalConnection destroy_signal_;
    SignalConnection policy_signal_;
    SignalConnection close_signal_;
    SignalConnection event_signal_;
    SignalConnection ready_signal_;
    SignalConnection painted_signal_;
    SignalConnection load_signal_;
    SignalConnection terminated_signal_;
    SignalConnection drop_signal_;
    static constexpr int kMaxReloadsWithoutPage = 3;
    int reloads_without_page_ = 0;
    bool own_load_expected_ = false;
};

}  // namespace telmor::platform
