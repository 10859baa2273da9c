/*
 * Parses GNU tar's C-quoted verbose listing into ArchiveEntry records and checks that unpacking
 * them cannot write outside the destination. parse_tar_listing splits the text into lines.
 * parse_line takes the type letter, the quoted name and an optional quoted link target, and
 * read_quoted undoes the C escapes. check_archive_entries rejects names that are empty, absolute
 * or contain a ".." component, as well as hard links whose target fails that same test. It also
 * rejects symbolic links that link_stays_inside refuses and any type other than file, directory or
 * link.
 */
#include "updater/archive_entries.hpp"

#include <fmt/format.h>

#include <optional>

namespace telmor::updater {

namespace {

using util::fail;

// Reads one C-quoted name starting at text[pos] == '"'; moves pos past the closing quote.
std::optional<std::string> read_quoted(std::string_view text, std::size_t& pos) {
    // pos may be npos here, as when the line holds no quote; that too yields nullopt. On any
    // failure pos is left wherever reading stopped.
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < text.size(); ++pos) {
        char c = text[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++pos >= text.size())
            return std::nullopt;
        c = text[pos];
        switch (c) {
            case 'a':
                out += '\a';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'v':
                out += '\v';
                break;
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7': {
                int value = 0;
                int digits = 0;
                // Reads up to three octal digits starting at the one already at pos, so "\101"
                // gives 65 ('A') and "\0" gives a zero byte.
                while (digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7') {
                    value = value * 8 + (text[pos] - '0');
                    ++pos;
                    ++digits;
                }
                // Steps back onto the last digit, because the for loop's increment moves past it.
                --pos;
                out += static_cast<char>(value);
                break;
            }
            default:
                out += c;  // \" \\ \? and anything tar may add later stand for themselves
        }
    }
    // Reaching the end without a closing quote makes the name unreadable.
    return std::nullopt;
}

util::Result<ArchiveEntry> parse_line(std::string_view line) {
    ArchiveEntry entry;
    // The caller skips empty lines, so front() always has a character to read.
    entry.type = line.front();
    // The first quote in the line opens the name; the columns before it are not parsed.
    std::size_t pos = line.find('"');
    auto path = read_quoted(line, pos);
    if (!path)
        return fail(fmt::format("Unreadable archive listing line: {}", line));
    entry.path = std::move(*path);
    // After the closing quote, only nothing, a symbolic link's " -> " or a hard link's " link to "
    // followed by a quoted target may remain. Anything else fails the line.
    const std::string_view rest = line.substr(pos);
    for (std::string_view arrow : {std::string_view(" -> "), std::string_view(" link to ")}) {
        if (rest.starts_with(arrow)) {
            pos += arrow.size();
            auto link = read_quoted(line, pos);
            if (!link)
                return fail(fmt::format("Unreadable archive listing line: {}", line));
            entry.link = std::move(*link);
            return entry;
        }
    }
    if (!rest.empty())
        return fail(fmt::format("Unreadable archive listing line: {}", line));
    return entry;
}

// The name's components without empty and "." ones; none when a ".." is among them.
std::optional<std::vector<std::string_view>> plain_components(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Using <= also examines the part after a trailing slash. "a//./b/" gives {"a", "b"}.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..")
            return std::nullopt;
        if (!part.empty() && part != ".")
            parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

util::Result<void> check_member_name(std::string_view path) {
    // plain_components yields nullopt only when a ".." component is present.
    if (path.empty() || path.front() == '/' || !plain_components(path))
        return fail(fmt::format("Archive member \"{}\" would land outside the destination", path));
    return {};
}

}  // namespace

util::Result<std::vector<ArchiveEntry>> parse_tar_listing(std::string_view listing) {
    std::vector<ArchiveEntry> entries;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos)
            end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        auto entry = parse_line(line);
        if (!entry)
            return fail(entry.error());
        entries.push_back(std::move(*entry));
    }
    return entries;
}

// The check follows names only, left to right, so no prefix of the target may climb above the
// root. For the link "a/b/l", depth starts at 2. "../../x" goes 1, 0, then 1 and passes.
// "../../../x" fails on its third "..", and "x/../../y" also fails once depth reaches zero.
bool link_stays_inside(std::string_view link_path, std::string_view target) {
    if (target.empty() || target.front() == '/')
        return false;
    auto where = plain_components(link_path);
    // A link name holding ".." or no components at all has no folder to resolve from, so it is
    // refused.
    if (!where || where->empty())
        return false;
    where->pop_back();  // the link's own name: its target is read from its folder
    std::size_t depth = where->size();
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t end = target.find('/', start);
        if (end == std::string_view::npos)
            end = target.size();
        std::string_view part = target.substr(start, end - start);
        if (part == "..") {
            if (depth == 0)
                return false;
            --depth;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

util::Result<void> check_archive_entries(const std::vector<ArchiveEntry>& entries) {
    for (const auto& entry : entries) {
        if (auto name = check_member_name(entry.path); !name)
            return name;
        switch (entry.type) {
            case '-':
            case 'd':
                break;
            case 'h':
                // A hard link's target names another member relative to the root, so it must pass
                // the same name test.
                if (auto target = check_member_name(entry.link); !target)
                    return target;
                break;
            case 'l':
                if (!link_stays_inside(entry.path, entry.link)) {
                    return fail(
                        fmt::format("Archive link \"{}\" points outside the destination: {}",
                                    entry.path, entry.link));
                }
                break;
            default:
                return fail(fmt::format(
                    "Archive member \"{}\" is neither a file, a directory nor a link (type '{}')",
                    entry.path, entry.type));
        }
    }
    return {};
}

}  // namespace telmor::updater
