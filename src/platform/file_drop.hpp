#pragma once

#include <string>
#include <vector>

typedef struct _WebKitWebView WebKitWebView;

namespace telmor::platform {

class WebViewHost;

// The local paths of a dropped URI list, as GTK hands it over (a null-terminated array of
// URIs); URIs that name no local file are left out.
std::vector<std::string> local_paths_of_uris(const char* const* uris);

// A drop of files at (x, y) of the view, as GTK delivers it: the paths go to the page's node
// under the point (WebViewHost::deliver_file_drop).
void hand_over_file_drop(WebViewHost& host, double x, double y, const char* const* uris);

// Takes the files dropped on `view` from the desktop and hands them to `host`. The web view
// still sees the drop itself, without paths. Returns the signal handler's id.
unsigned long watch_file_drops(WebKitWebView* view, WebViewHost* host);

}  // namespace telmor::platform
