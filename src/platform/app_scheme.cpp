/*
 * Serves the page's URI scheme. install registers a callback on the web context, and that callback
 * holds a shared_ptr share of the AppScheme. on_request sends a POST to the event path to
 * answer_event and every other request to serve_file. Every answer goes through respond, which
 * wraps the body in a memory stream and sets the status, the media type, a Content-Security-Policy
 * and no-store caching. The page itself is rewritten before it is sent: its scripts are inlined,
 * the optional head is appended, and its policy is built from the inlined scripts' sources.
 */
#include "platform/app_scheme.hpp"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <iterator>
#include <string>

#include "base/log/logger.hpp"
#include "platform/asset_files.hpp"
#include "platform/gobject_ptr.hpp"
#include "platform/page_head.hpp"
#include "platform/page_origin.hpp"
#include "ui/host.hpp"
#include "ui/mutation_json.hpp"

namespace telmor::platform {
namespace {

// Deleter for the unique_ptr holding the headers: it drops one reference with
// soup_message_headers_unref.
struct SoupHeadersFree {
    void operator()(SoupMessageHeaders* headers) const { soup_message_headers_unref(headers); }
};

// The body is taken by value so callers can move file contents in. Only the page passes a policy
// other than the default kContentSecurityPolicy.
void respond(WebKitURISchemeRequest* request, int status, std::string_view reason,
             std::string_view media_type, std::string body,
             std::string_view policy = kContentSecurityPolicy) {
    // g_bytes_new copies the data, so the local string may go when respond returns.
    GBytesPtr bytes(g_bytes_new(body.data(), body.size()));
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status),
                                          std::string(reason).c_str());
    webkit_uri_scheme_response_set_content_type(response.get(), std::string(media_type).c_str());
    // The response takes its own reference to the headers.
    std::unique_ptr<SoupMessageHeaders, SoupHeadersFree> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    soup_message_headers_append(headers.get(), "Content-Security-Policy",
                                std::string(policy).c_str());
    // no-store makes every load come back through this handler, which reads the file again and
    // asks for the page head again.
    soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
    // Each answer is what its type says: a text file is never run as a script or a page. The
    // type goes into the headers too: the check reads it there.
    soup_message_headers_append(headers.get(), "Content-Type", std::string(media_type).c_str());
    soup_message_headers_append(headers.get(), "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
    // Completes the request; the GObjectPtr locals then drop respond's own references to the
    // response, stream and bytes.
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Reads the whole file in binary and returns nothing only when it cannot be opened. An empty file
// gives an empty string, which still counts as found.
std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads 8192 bytes at a time until g_input_stream_read returns 0 at the end or -1 on error. An
// error ends the loop with what was read so far, and a request with no body gives an empty string.
std::string read_body(WebKitURISchemeRequest* request) {
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr)
        return {};
    // owned drops the stream's reference when the function returns.
    GObjectPtr<GInputStream> owned(stream);
    std::string body;
    char buffer[8192];
    while (true) {
        const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
        if (n <= 0)
            break;
        body.append(buffer, static_cast<size_t>(n));
    }
    return body;
}

}  // namespace

// The heap shared_ptr is the context's share, and the destroy notify below deletes it. The
// AppScheme therefore lives as long as either the context or the returned pointer.
std::shared_ptr<AppScheme> AppScheme::install(WebKitWebContext* context,
                                              std::filesystem::path assets_dir) {
    auto scheme = std::make_shared<AppScheme>(std::move(assets_dir));
    // The context keeps its own share, released when the context goes.
    auto* held = new std::shared_ptr<AppScheme>(scheme);
    const std::string name(kAppScheme);
    webkit_web_context_register_uri_scheme(
        context, name.c_str(),
        [](WebKitURISchemeRequest* request, gpointer data) {
            on_request(request, static_cast<std::shared_ptr<AppScheme>*>(data)->get());
        },
        held, [](gpointer data) { delete static_cast<std::shared_ptr<AppScheme>*>(data); });
    // Secure, so the page may use the clipboard API; CORS-enabled, so its requests to itself
    // are ordinary same-origin requests.
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, name.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, name.c_str());
    return scheme;
}

// Only the exact event path is treated apart. Any method there other than POST gets 405 instead of
// a file lookup, so that path never serves a file.
void AppScheme::on_request(void* request, void* self) {
    auto* req = static_cast<WebKitURISchemeRequest*>(request);
    const auto* scheme = static_cast<const AppScheme*>(self);
    const char* method = webkit_uri_scheme_request_get_http_method(req);
    const std::string_view path = webkit_uri_scheme_request_get_path(req);
    if (path == kEventPath) {
        // The method may be null. The comparison is case-sensitive, so "post" is refused.
        if (method != nullptr && std::string_view(method) == "POST") {
            scheme->answer_event(req);
        } else {
            respond(req, 405, "Method Not Allowed", "text/plain", "POST only");
        }
        return;
    }
    scheme->serve_file(req);
}

// Both "/" and kPagePath serve the page. The page flag decides whether the content is rewritten or
// sent as read.
void AppScheme::serve_file(void* request) const {
    auto* req = static_cast<WebKitURISchemeRequest*>(request);
    const std::string_view path = webkit_uri_scheme_request_get_path(req);
    const bool page = path == "/" || path == kPagePath;
    // asset_path refuses any path outside the allowed set. A refused path and a missing file both
    // end in the same 404.
    const auto file = asset_path(assets_dir_, page ? kPagePath : path);
    std::optional<std::string> content;
    if (file)
        content = read_file(*file);
    if (!content) {
        LOG_DEBUG("telmor::platform", "page asked for a missing file", log::field("path", path));
        respond(req, 404, "Not Found", "text/plain", "not found");
        return;
    }
    if (!page) {
        respond(req, 200, "OK", media_type_for(*file), std::move(*content));
        return;
    }
    // The same reader feeds the inliner and the page head. It resolves through asset_path, so
    // inlined files follow the same rules as requested ones.
    const AssetReader read = [this](std::string_view href) { return read_asset(href); };
    InlinedPage inlined = with_inline_scripts(*content, read);
    // An empty page_head_ (never set, or cleared by the owner) leaves the page as inlined.
    if (page_head_)
        inlined.html = with_head(std::move(inlined.html), page_head_(read));
    // The policy is built from the sources of the scripts actually inlined, so the page's own
    // inline scripts may run.
    respond(req, 200, "OK", media_type_for(*file), std::move(inlined.html),
            policy_allowing_scripts(kContentSecurityPolicy, inlined.script_sources));
}

// A relative href gets a leading slash: "app.js" becomes "/app.js", because asset_path refuses a
// path without one. An unserved or unreadable file gives nothing.
std::optional<std::string> AppScheme::read_asset(std::string_view href) const {
    const auto file = asset_path(
        assets_dir_, href.starts_with('/') ? std::string(href) : "/" + std::string(href));
    return file ? read_file(*file) : std::nullopt;
}

// Always answers 200 with JSON. Without a handler, the answer is a default EventOutcome serialised
// with outcome_to_json.
void AppScheme::answer_event(void* request) const {
    auto* req = static_cast<WebKitURISchemeRequest*>(request);
    const std::string body = read_body(req);
    std::string answer =
        event_handler_ ? event_handler_(body) : ui::outcome_to_json(ui::EventOutcome{}).dump();
    respond(req, 200, "OK", "application/json", std::move(answer));
}

}  // namespace telmor::platform
