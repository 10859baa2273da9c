/*
 * Builds the program's top-level window around a web view that shows only the app scheme's page.
 * The constructor works in order: it takes its own window reference, makes a page context with the
 * AppScheme installed, then builds the view and its settings. It then creates a WebViewHost that
 * the scheme's callbacks and the script-message channels call into. The navigation, close, load,
 * crash, drop and menu handlers follow, and the first load comes last. A crash of the web process
 * reloads the page until kMaxReloadsWithoutPage reloads pass without a ready message. The
 * destructor cuts every callback before the host and the widgets go.
 */
#include "platform/desktop_window.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/log/logger.hpp"
#include "platform/app_scheme.hpp"
#include "platform/asset_files.hpp"
#include "platform/automation.hpp"
#include "platform/context_menu.hpp"
#include "platform/file_drop.hpp"
#include "platform/link_opener.hpp"
#include "platform/navigation_policy.hpp"
#include "platform/page_context.hpp"
#include "platform/page_origin.hpp"
#include "platform/window_controls.hpp"

namespace telmor::platform {
namespace {

// Each name must match the "::" detail of its script-message-received signal connected in the
// constructor.
constexpr const char* kEventChannel = "telmorEvent";
constexpr const char* kReadyChannel = "telmorReady";
constexpr const char* kPaintedChannel = "telmorPainted";

// A message that is not a string gives an empty string, which is still passed on to the handler.
std::string message_text(WebKitJavascriptResult* result) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_string(value))
        return {};
    GCharPtr text(jsc_value_to_string(value));
    return text ? std::string(text.get()) : std::string();
}

void on_event_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer host) {
    static_cast<WebViewHost*>(host)->on_async_event(message_text(result));
}

// "ready", or "ready <serving>" from a page that built the tree it was served with.
void on_ready_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* window = static_cast<DesktopWindow*>(data);
    const std::string text = message_text(result);
    // served stays 0 for a plain "ready", for a non-number and for trailing text. "ready 42" gives
    // 42, while "ready 42x" and "ready -1" give 0 because parsing stops before the end. An
    // out-of-range number leaves served unchanged at 0.
    std::uint64_t served = 0;
    constexpr std::string_view prefix = "ready ";
    if (std::string_view(text).starts_with(prefix)) {
        const char* first = text.data() + prefix.size();
        const char* last = text.data() + text.size();
        if (std::from_chars(first, last, served).ptr != last)
            served = 0;
    }
    window->host().on_page_ready(served);
    // Runs after the host has the page, and resets the crash counter.
    window->page_shown();
}

void on_painted_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
    // Only a number is logged, cut to whole epoch milliseconds; anything else is ignored.
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (value == nullptr || !jsc_value_is_number(value))
        return;
    LOG_DEBUG("telmor::platform::timing", "Page first painted",
              log::field("epoch_ms", static_cast<long long>(jsc_value_to_double(value))));
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer host) {
    // Any load start, the program's own reloads included, tells the host the old page is gone.
    if (event == WEBKIT_LOAD_STARTED)
        static_cast<WebViewHost*>(host)->on_page_lost();
}

void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                               gpointer window) {
    // Any reason other than a crash or the memory limit is logged as "was ended by the program".
    static_cast<DesktopWindow*>(window)->page_process_ended(
        reason == WEBKIT_WEB_PROCESS_CRASHED                 ? "crashed"
        : reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "exceeded its memory limit"
                                                             : "was ended by the program");
}

NavigationCause cause_of(WebKitNavigationAction* action) {
    switch (webkit_navigation_action_get_navigation_type(action)) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED:
            return NavigationCause::LinkClicked;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED:
            return NavigationCause::FormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD:
            return NavigationCause::BackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD:
            return NavigationCause::Reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED:
            return NavigationCause::FormResubmitted;
        case WEBKIT_NAVIGATION_TYPE_OTHER:
            break;
    }
    // WEBKIT_NAVIGATION_TYPE_OTHER, and any value not listed, becomes Other.
    return NavigationCause::Other;
}

// A data: URL can be megabytes long; the log keeps its start.
std::string_view shortened(std::string_view uri) {
    constexpr std::size_t kLoggedUriBytes = 200;
    return uri.substr(0, kLoggedUriBytes);
}

// The window shows the program's page only: whatever the page holds (a meta refresh, a link, a
// form, a dropped URL, a frame) never replaces it. Clicked web and mail links open outside.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer data) {
    // Responses are left to WebKit: FALSE means default handling.
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
        return FALSE;
    auto* window = static_cast<DesktopWindow*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    // The URI may be null; it becomes an empty view below.
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const NavigationRequest request{
        .kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ? NavigationKind::NewWindow
                                                                      : NavigationKind::InView,
        .cause = cause_of(action),
        .uri = uri == nullptr ? std::string_view() : std::string_view(uri),
        .own_load_expected = window->own_load_expected(),
    };
    switch (decide_navigation(request)) {
        case NavigationVerdict::Allow:
            // The window is told of each load it allows through own_load_started.
            window->own_load_started();
            return FALSE;
        case NavigationVerdict::OpenOutside:
            // Only a target that outside_link_target returns is opened; otherwise the link is
            // dropped without a log.
            if (auto target = outside_link_target(request.uri))
                open_link_outside(window->gtk_window(), *target);
            break;
        case NavigationVerdict::Refuse:
            LOG_WARN("telmor::platform", "navigation away from the page refused",
                     log::field("uri", shortened(request.uri)),
                     log::field("new_window", request.kind == NavigationKind::NewWindow),
                     log::field("link", request.cause == NavigationCause::LinkClicked));
            break;
    }
    // Every verdict other than Allow ends here. The navigation is ignored, and TRUE marks the
    // decision as handled.
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The page (or a WebDriver session ending) asked to close: close the window as the user would.
void on_view_close(WebKitWebView*, gpointer window) {
    gtk_widget_destroy(GTK_WIDGET(window));
}

// closed_ may be empty. It runs whenever GTK destroys the window, whether the user closed it or
// the view asked to.
void on_destroy(GtkWidget*, gpointer data) {
    auto* closed = static_cast<std::function<void()>*>(data);
    if (*closed)
        (*closed)();
}

}  // namespace

DesktopWindow::DesktopWindow(const WindowConfig& config)
    : window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)), context_(new_page_context()) {
    // Keep our own reference: GTK drops the window's when the user closes it.
    g_object_ref_sink(window_);
    gtk_window_set_title(GTK_WINDOW(window_), config.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), config.width, config.height);

    // An empty assets_dir in the config means the folder is searched for.
    scheme_ = AppScheme::install(context_.get(),
                                 config.assets_dir.empty() ? find_assets_dir() : config.assets_dir);

    GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
    GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // The page writes the clipboard from script without a user gesture.
    webkit_settings_set_javascript_can_access_clipboard(settings.get(), TRUE);
    const bool inspect = inspector_requested();
    webkit_settings_set_enable_developer_extras(settings.get(), inspect ? TRUE : FALSE);
    // Built with g_object_new because "is-controlled-by-automation" is a construct-only property.
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(),
                                              "user-content-manager", content.get(), "settings",
                                              settings.get(), "is-controlled-by-automation",
                                              config.automation ? TRUE : FALSE, nullptr));
    // g_object_ref_sink makes view_ own its reference; gtk_container_add below takes the
    // container's own.
    view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(view)));

    // The lambdas capture the raw host pointer, which is why the destructor clears them before
    // host_ is reset.
    host_ = std::make_unique<WebViewHost>(view, GTK_WINDOW(window_));
    scheme_->set_event_handler(
        [host = host_.get()](std::string_view body) { return host->on_sync_event(body); });
    scheme_->set_page_head(
        [host = host_.get()](const AssetReader& read) { return host->page_head(read); });

    event_signal_ = SignalConnection(
        content.get(), g_signal_connect(content.get(), "script-message-received::telmorEvent",
                                        G_CALLBACK(on_event_message), host_.get()));
    ready_signal_ = SignalConnection(
        content.get(), g_signal_connect(content.get(), "script-message-received::telmorReady",
                                        G_CALLBACK(on_ready_message), this));
    // Registering creates the page-side channel; messages posted on it fire the detailed signal
    // connected above.
    webkit_user_content_manager_register_script_message_handler(content.get(), kEventChannel);
    webkit_user_content_manager_register_script_message_handler(content.get(), kReadyChannel);
    painted_signal_ = SignalConnection(
        content.get(), g_signal_connect(content.get(), "script-message-received::telmorPainted",
                                        G_CALLBACK(on_painted_message), nullptr));
    webkit_user_content_manager_register_script_message_handler(content.get(), kPaintedChannel);
    policy_signal_ = SignalConnection(
        view, g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), this));
    close_signal_ =
        SignalConnection(view, g_signal_connect(view, "close", G_CALLBACK(on_view_close), window_));
    load_signal_ = SignalConnection(
        view, g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), host_.get()));
    terminated_signal_ =
        SignalConnection(view, g_signal_connect(view, "web-process-terminated",
                                                G_CALLBACK(on_web_process_terminated), this));
    // This handler is not held in a SignalConnection; it lasts as long as the view.
    limit_context_menu(view, inspect);
    drop_signal_ = SignalConnection(view, watch_file_drops(view, host_.get()));

    if (config.automation)
        allow_automation(context_.get(), view);

    // The view's minimum becomes the window's, and GTK passes it to the window manager.
    if (config.min_width > 0 || config.min_height > 0)
        gtk_widget_set_size_request(GTK_WIDGET(view), config.min_width, config.min_height);
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view));
    // The handler gets &closed_, a member. The destructor therefore disconnects it before
    // destroying the window.
    destroy_signal_ = SignalConnection(
        window_, g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), &closed_));

    // Both take effect from the first load on.
    if (config.page_style) {
        // page_style is called once, here. The sheet applies to the top frame only.
        const std::string css = config.page_style();
        WebKitUserStyleSheet* sheet =
            webkit_user_style_sheet_new(css.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                        WEBKIT_USER_STYLE_LEVEL_AUTHOR, nullptr, nullptr);
        webkit_user_content_manager_add_style_sheet(content.get(), sheet);
        webkit_user_style_sheet_unref(sheet);
    }
    // Only Avoid turns hardware acceleration off. Keep, or no callback at all, leaves WebKit's
    // default policy.
    if (config.compositing && config.compositing() == Compositing::Avoid) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // Comes last so every handler and setting is in place for the first load.
    load_page();
}

DesktopWindow::~DesktopWindow() {
    // Disconnected first, so the gtk_widget_destroy below does not run closed_.
    destroy_signal_.disconnect();
    // The scheme can outlive this window through the context's share, so its callbacks into the
    // host are cleared here.
    scheme_->set_event_handler({});
    scheme_->set_page_head({});
    event_signal_.disconnect();
    ready_signal_.disconnect();
    painted_signal_.disconnect();
    policy_signal_.disconnect();
    close_signal_.disconnect();
    load_signal_.disconnect();
    terminated_signal_.disconnect();
    drop_signal_.disconnect();
    // The host goes only after every signal that points at it is disconnected.
    host_.reset();
    // Destroying the window releases its hold on the view; view_ then drops ours, and the last
    // unref matches the constructor's g_object_ref_sink.
    gtk_widget_destroy(window_);
    view_.reset();
    g_object_unref(window_);
}

void DesktopWindow::page_process_ended(const char* how) {
    host_->on_page_lost();
    // A page that takes its process down every time it loads is not loaded for ever.
    if (++reloads_without_page_ > kMaxReloadsWithoutPage) {
        LOG_ERROR("telmor::platform", "the page's process ended again; the page is not loaded",
                  log::field("how", how));
        return;
    }
    LOG_WARN("telmor::platform", "the page's process ended; loading the page again",
             log::field("how", how));
    load_page();
}

void DesktopWindow::load_page() {
    // Set before the load starts, so the decide-policy call for this load sees it.
    own_load_expected_ = true;
    webkit_web_view_load_uri(view_.get(), std::string(kPageUri).c_str());
}

void DesktopWindow::page_shown() {
    // Called for each ready message, so only process ends in a row without one count toward the
    // limit.
    reloads_without_page_ = 0;
}

void DesktopWindow::show() {
    gtk_widget_show_all(window_);
}

GtkWindow* DesktopWindow::gtk_window() const {
    return GTK_WINDOW(window_);
}

// Both overloads return whatever set_window_icon reports.
bool DesktopWindow::set_icon(std::span<const std::uint8_t> png) {
    return set_window_icon(GTK_WINDOW(window_), png);
}

bool DesktopWindow::set_icon(const RgbaImage& image) {
    return set_window_icon(GTK_WINDOW(window_), image);
}

void DesktopWindow::open_files(const std::string& title, bool several, FilesChosen done) {
    open_files_dialog(GTK_WINDOW(window_), title, several, std::move(done));
}

void DesktopWindow::write_clipboard(const std::string& text) {
    platform::write_clipboard(GTK_WINDOW(window_), text);
}

}  // namespace telmor::platform
