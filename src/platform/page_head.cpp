/*
 * Builds the pieces of the page's HTML before it loads. Stylesheets are served inline or as links,
 * and the first tree is embedded as a JSON script block. with_inline_scripts replaces plain
 * external script tags with their text and returns each inlined text's SHA-256 source; passing
 * those to policy_allowing_scripts lets that inline text run under the page's
 * Content-Security-Policy. with_head inserts the assembled head before "</head>".
 */
#include "platform/page_head.hpp"

#include <glib.h>

#include <memory>

#include "base/ascii_case.hpp"
#include "base/html.hpp"
#include "platform/gobject_ptr.hpp"

namespace telmor::platform {
namespace {

// Only the page's own files, named relative to it, are read into it.
std::optional<std::string> read_own(const AssetReader& read, std::string_view href) {
    // Rejects a scheme or other colon, a query, fragment or backslash, and a protocol-relative
    // "//", as well as an empty reader or href; the caller then keeps the tag or link unchanged.
    if (!read || href.empty() || href.find_first_of(":?#\\") != std::string_view::npos ||
        href.starts_with("//"))
        return std::nullopt;
    return read(href);
}

std::string stylesheet_link(std::string_view href) {
    std::string link = R"(<link rel="stylesheet" data-telmor-head="loading" href=")";
    // The href is HTML-escaped so a quote inside it cannot end the attribute.
    html_escape_into(href, link);
    link += "\">\n";
    return link;
}

// The Content-Security-Policy source that allows exactly `text` to run inline.
std::string script_hash_source(std::string_view text) {
    const std::unique_ptr<GChecksum, decltype(&g_checksum_free)> checksum(
        g_checksum_new(G_CHECKSUM_SHA256), &g_checksum_free);
    g_checksum_update(checksum.get(), reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
    // A SHA-256 digest is 32 bytes; `length` goes in as the buffer size and comes back as the
    // bytes written.
    guint8 digest[32];
    gsize length = sizeof digest;
    g_checksum_get_digest(checksum.get(), digest, &length);
    GCharPtr encoded(g_base64_encode(digest, length));
    // The quoted 'sha256-<base64>' form is how a Content-Security-Policy names an allowed hash.
    return "'sha256-" + std::string(encoded.get()) + "'";
}

}  // namespace

std::string served_stylesheets(const std::vector<ui::HeadElement>& heads, const AssetReader& read) {
    std::string served;
    for (const auto& head : heads) {
        if (head.kind != ui::HeadKind::Stylesheet)
            continue;
        const auto text = read_own(read, head.href);
        // Only "</style" ends a style element's text.
        if (!text || contains_ignoring_case(*text, "</style")) {
            served += stylesheet_link(head.href);
            continue;
        }
        served += R"(<style data-telmor-head="loaded" data-telmor-href=")";
        html_escape_into(head.href, served);
        served += "\">";
        served += *text;
        served += "</style>\n";
    }
    return served;
}

std::string first_tree_block(std::uint64_t served, const Json& ops) {
    const std::string tree =
        Json{{"served", served}, {"ops", ops}}.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string block = R"(<script type="application/json" id="telmor-first-tree">)";
    block.reserve(block.size() + tree.size() + 32);
    // '<' stands only inside strings in JSON, where its escape means the same; without it a
    // "</script>" or "<!--" in the page's text would end or change the block.
    for (const char c : tree) {
        if (c == '<') {
            block += "\\u003c";
        } else {
            block += c;
        }
    }
    block += "</script>\n";
    return block;
}

InlinedPage with_inline_scripts(std::string_view page, const AssetReader& read) {
    static constexpr std::string_view kOpen = "<script src=\"";
    static constexpr std::string_view kClose = "\"></script>";
    InlinedPage inlined;
    while (true) {
        const auto open = page.find(kOpen);
        // The close is searched only after the open, and a missing open makes close npos too,
        // which ends the loop. Only the exact form <script src="..."></script> is matched.
        const auto close = open == std::string_view::npos ? std::string_view::npos
                                                          : page.find(kClose, open + kOpen.size());
        if (close == std::string_view::npos)
            break;
        const auto href = page.substr(open + kOpen.size(), close - open - kOpen.size());
        const auto text = read_own(read, href);
        // Text before the tag is copied unchanged.
        inlined.html += page.substr(0, open);
        // A script's text ends at "</script"; after "<!--", a "<script" would hide that end.
        if (text && !contains_ignoring_case(*text, "<script") &&
            !contains_ignoring_case(*text, "</script")) {
            inlined.html += "<script>";
            inlined.html += *text;
            inlined.html += "</script>";
            // The hash covers exactly the text placed between the tags, since the policy compares
            // it against the element's content.
            inlined.script_sources.push_back(script_hash_source(*text));
        } else {
            // Otherwise the original tag is copied verbatim.
            inlined.html += page.substr(open, close + kClose.size() - open);
        }
        // Scanning resumes after the tag, so no tag is read twice.
        page.remove_prefix(close + kClose.size());
    }
    inlined.html += page;
    return inlined;
}

std::string policy_allowing_scripts(std::string_view policy,
                                    const std::vector<std::string>& sources) {
    // With nothing inlined, the policy is returned as given.
    if (sources.empty())
        return std::string(policy);
    std::string added;
    for (const auto& source : sources)
        added += " " + source;
    std::string result(policy);
    static constexpr std::string_view kDirective = "script-src";
    // E.g. "default-src 'self'; script-src 'self'": the match at 20 follows a space and is
    // followed by a space at 30, there is no later ';', so the hashes go at the end.
    for (std::size_t at = 0; (at = result.find(kDirective, at)) != std::string::npos;
         at += kDirective.size()) {
        // The directive's name, not the end of another's ("x-script-src") or a source.
        const bool starts = at == 0 || result[at - 1] == ';' || result[at - 1] == ' ';
        const auto after = at + kDirective.size();
        if (!starts || (after < result.size() && result[after] != ' ' && result[after] != ';'))
            continue;
        const auto end = result.find(';', after);
        result.insert(end == std::string::npos ? result.size() : end, added);
        return result;
    }
    // Without a script-src directive one is appended, allowing 'self' and the hashes.
    return result + "; script-src 'self'" + added;
}

std::string with_head(std::string page, std::string_view head) {
    // Only the first lowercase "</head>" is used; with none, or an empty head, the page comes back
    // unchanged.
    const auto end = page.find("</head>");
    if (end != std::string::npos && !head.empty())
        page.insert(end, head);
    return page;
}

}  // namespace telmor::platform
