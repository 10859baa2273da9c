/*
 * Filters the web view's right-click menu each time it opens. on_context_menu removes every entry
 * except editing actions over editable or selected text and, when the inspector is on, Inspect
 * Element. tidy_separators then removes leading, trailing and doubled separators, and an empty
 * menu is not shown. The inspector flag travels as the signal's user data, where null means off.
 */
#include "platform/context_menu.hpp"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string_view>
#include <vector>

namespace telmor::platform {
namespace {

// Entries that act on the edited or selected text.
bool is_editing_action(WebKitContextMenuAction action) {
    switch (action) {
        case WEBKIT_CONTEXT_MENU_ACTION_COPY:
        case WEBKIT_CONTEXT_MENU_ACTION_CUT:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
        case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
        case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
        case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
        case WEBKIT_CONTEXT_MENU_ACTION_INPUT_METHODS:
        case WEBKIT_CONTEXT_MENU_ACTION_UNICODE:
        case WEBKIT_CONTEXT_MENU_ACTION_INSERT_EMOJI:
        case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
        case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
        case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
            return true;
        default:
            return false;
    }
}

// Drops the separators that no longer stand between two entries.
void tidy_separators(WebKitContextMenu* menu) {
    // Items are copied out first, so no removal happens while the GList being walked is live.
    std::vector<WebKitContextMenuItem*> items;
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next)
        items.push_back(WEBKIT_CONTEXT_MENU_ITEM(at->data));
    bool after_entry = false;
    WebKitContextMenuItem* pending = nullptr;
    for (auto* item : items) {
        if (webkit_context_menu_item_is_separator(item)) {
            // A separator before any entry, or one after a pending separator, is removed. The
            // first separator after an entry waits as pending. For example [sep, Copy, sep, sep,
            // Paste, sep] becomes [Copy, sep, Paste], because the last pending separator is
            // removed after the loop.
            if (!after_entry || pending != nullptr) {
                webkit_context_menu_remove(menu, item);
            } else {
                pending = item;
            }
        } else {
            after_entry = true;
            pending = nullptr;
        }
    }
    if (pending != nullptr)
        webkit_context_menu_remove(menu, pending);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer inspector) {
    // Editing entries make sense only on an editable field or a selection.
    const guint context = webkit_hit_test_result_get_context(hit);
    const bool on_text = (context & (WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE |
                                     WEBKIT_HIT_TEST_RESULT_CONTEXT_SELECTION)) != 0;
    std::vector<WebKitContextMenuItem*> dropped;
    // Separators are skipped here and left to tidy_separators.
    for (GList* at = webkit_context_menu_get_items(menu); at != nullptr; at = at->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(at->data);
        if (webkit_context_menu_item_is_separator(item))
            continue;
        const auto action = webkit_context_menu_item_get_stock_action(item);
        const bool keep =
            (on_text && is_editing_action(action)) ||
            (inspector != nullptr && action == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT);
        if (!keep)
            dropped.push_back(item);
    }
    // Removal happens after the walk, for the same reason as in tidy_separators.
    for (auto* item : dropped)
        webkit_context_menu_remove(menu, item);
    tidy_separators(menu);
    // An empty menu is not shown at all.
    return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

bool inspector_requested() {
    const char* value = std::getenv("TELMOR_INSPECTOR");
    // Only exactly "1" turns the inspector on.
    return value != nullptr && std::string_view(value) == "1";
}

void limit_context_menu(WebKitWebView* view, bool inspector) {
    // Any non-null pointer says "on"; the view is as good as any and outlives the handler.
    g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu),
                     inspector ? static_cast<gpointer>(view) : nullptr);
}

}  // namespace telmor::platform
