/*
 * Tests parse_tar_listing and check_archive_entries. parse_tar_listing turns tar's verbose listing
 * with quoted names into ArchiveEntry values, each holding a type character, a name and a link
 * target. check_archive_entries accepts a list only if every entry is a file, directory, symlink
 * or hard link whose name and target stay inside the destination.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "updater/archive_entries.hpp"

namespace telmor::updater {
namespace {

TEST(TarListing, ReadsEveryKindOfLineGnuTarWrites) {
    // There is one line per entry kind. Symlinks use " -> " and hard links use " link to ". The
    // device line's size column is "1,3". The last name holds escapes and a quoted " -> ", which
    // must stay part of the name.
    const std::string listing =
        "drwxr-xr-x 0/0               0 2026-12-12 20:35:02 \"a/\"\n"
        "prw-r--r-- 0/0               0 2026-12-12 20:35:02 \"a/fifo\"\n"
        "lrwxrwxrwx 0/0               0 2026-12-12 20:35:01 \"a/l\" -> \"../x\"\n"
        "-rw-r--r-- 1000/1000         3 2026-12-12 20:35:01 \"a/b c/f\"\n"
        "hrw-r--r-- 0/0               0 2026-12-12 20:35:01 \"a/h\" link to \"a/b c/f\"\n"
        "crw-r--r-- 0/0             1,3 2026-12-12 20:35:01 \"a/null\"\n"
        "-rw-r--r-- 0/0               1 2026-12-12 20:35:02 \"a/q\\\"uo\\\\te\\n\\001 -> x\"\n";
    auto entries = parse_tar_listing(listing);
    ASSERT_TRUE(entries.ok()) << entries.error();
    // The first field is the listing's first mode character. The third field holds the link
    // target, and is empty for every other kind.
    const std::vector<ArchiveEntry> expected = {
        {'d', "a/", ""},
        {'p', "a/fifo", ""},
        {'l', "a/l", "../x"},
        {'-', "a/b c/f", ""},
        {'h', "a/h", "a/b c/f"},
        {'c', "a/null", ""},
        {'-', "a/q\"uo\\te\n\001 -> x", ""},
    };
    EXPECT_EQ(*entries, expected);
}

TEST(TarListing, RefusesLinesItCannotRead) {
    // Each line breaks one quoting rule: an unquoted name, a missing closing quote, text after the
    // name, and an unquoted link target.
    const std::string bad[] = {
        "-rw-r--r-- 0/0 3 2026-12-12 20:35:01 unquoted\n",
        "-rw-r--r-- 0/0 3 2026-12-12 20:35:01 \"unterminated\n",
        "-rw-r--r-- 0/0 3 2026-12-12 20:35:01 \"a\" trailing\n",
        "lrwxrwxrwx 0/0 0 2026-12-12 20:35:01 \"a\" -> unquoted\n",
    };
    for (const auto& line : bad)
        EXPECT_FALSE(parse_tar_listing(line).ok()) << line;
}

TEST(ArchiveEntries, OnlyFilesDirectoriesAndLinksInsideTheDestinationPass) {
    struct Case {
        const char* what;
        ArchiveEntry entry;
        bool allowed;
    };
    // A symlink target is resolved from the directory holding the link: "app/a/b/link" to
    // "../../c" reaches app/c. "app/l" to "../../app/x" passes above the top before coming back,
    // and is refused. A hard-link target is a name from the archive root, so "../x" leaves the
    // destination.
    const Case cases[] = {
        {"file", {'-', "Telmor Nightly.app/telmor-client", ""}, true},
        {"directory", {'d', "Telmor Nightly.app/assets/", ""}, true},
        {"leading ./", {'-', "./telmor-nightly", ""}, true},
        {"link to a sibling", {'l', "app/current", "assets/main.css"}, true},
        {"link up within", {'l', "app/a/b/link", "../../c"}, true},
        {"hard link inside", {'h', "app/h", "app/f"}, true},
        {"fifo", {'p', "app/fifo", ""}, false},
        {"char device", {'c', "app/null", ""}, false},
        {"block device", {'b', "app/disk", ""}, false},
        {"unknown type", {'V', "label", ""}, false},
        {"absolute name", {'-', "/etc/passwd", ""}, false},
        {"dot-dot name", {'-', "app/../../x", ""}, false},
        {"dot-dot at the end", {'d', "app/..", ""}, false},
        {"empty name", {'-', "", ""}, false},
        {"absolute link", {'l', "app/l", "/etc"}, false},
        {"link climbing out", {'l', "app/l", "../../outside"}, false},
        {"link at the top climbing out", {'l', "l", ".."}, false},
        {"link out and back in", {'l', "app/l", "../../app/x"}, false},
        {"empty link", {'l', "app/l", ""}, false},
        {"hard link to an absolute name", {'h', "app/h", "/etc/shadow"}, false},
        {"hard link climbing out", {'h', "app/h", "../x"}, false},
    };
    for (const auto& c : cases) {
        // Each entry is checked on its own here; the next test checks a mixed list.
        auto checked = check_archive_entries({c.entry});
        EXPECT_EQ(checked.ok(), c.allowed) << c.what;
    }
}

TEST(ArchiveEntries, OneBadEntryAmongGoodOnesRefusesTheArchive) {
    const std::vector<ArchiveEntry> entries = {
        {'d', "app/", ""}, {'-', "app/f", ""}, {'p', "app/fifo", ""}, {'-', "app/g", ""}};
    auto checked = check_archive_entries(entries);
    ASSERT_FALSE(checked.ok());
    // The error names the offending entry, not just the fact that the archive was refused.
    EXPECT_NE(checked.error().find("app/fifo"), std::string::npos) << checked.error();
}

}  // namespace
}  // namespace telmor::updater
