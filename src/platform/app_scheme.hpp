#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/page_head.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace telmor::platform {

// The page's URI scheme on one web context: GET serves files of the assets folder under the
// page's Content-Security-Policy (the page itself with its scripts and stylesheets inside it, so
// its first screen waits for no further request); a POST to the event path hands its body to the
// event handler and answers with the handler's JSON, while the page waits for it.
class AppScheme {
  public:
    using EventHandler = std::function<std::string(std::string_view body)>;
    // HTML for the end of the page's head, asked for each time the page itself is served; it may
    // read the page's own files into it.
    using PageHead = std::function<std::string(const AssetReader& read)>;

    // Registers the scheme on `context` (once per context) as a secure origin.
    static std::shared_ptr<AppScheme> install(WebKitWebContext* context,
                                              std::filesystem::path assets_dir);

    // Until set (and after reset with an empty handler) events are answered "nothing special".
    void set_event_handler(EventHandler handler) { event_handler_ = std::move(handler); }
    void set_page_head(PageHead head) { page_head_ = std::move(head); }
    const std::filesystem::path& assets_dir() const { return assets_dir_; }

    explicit AppScheme(std::filesystem::path assets_dir) : assets_dir_(std::move(assets_dir)) {}

  private:
    static void on_request(void* request, void* self);
    void serve_file(void* request) const;
    void answer_event(void* request) const;
    std::optional<std::string> read_asset(std::string_view href) const;

    std::filesystem::path assets_dir_;
    EventHandler event_handler_;
    PageHead page_head_;
};

}  // namespace telmor::platform
