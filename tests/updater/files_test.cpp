// Signatures, unpacking with the system's tar and the tree operations, on real files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "release_fixture.hpp"
#include "support/temp_dir.hpp"
#include "updater/codesign.hpp"
#include "updater/extract.hpp"
#include "updater/signature.hpp"
#include "updater/tree_ops.hpp"

namespace telmor::updater {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::sh_quote;
using test::shell;
using test::write_text;

// Members initialise in declaration order, so dir exists before release is staged in its path.
class SignatureTest : public ::testing::Test {
  protected:
    test::TempDir dir;
    test::TestKey key;
    test::StagedRelease release{dir.path(), "1.2.3-nightly.abcdef0"};
};

TEST_F(SignatureTest, ASignedExecutableAndBundleVerifyWithTheirKeyOnly) {
    release.sign(key);
    EXPECT_TRUE(verify_codesign(release.exe(), key.public_key).ok());
    EXPECT_TRUE(verify_codesign(release.app(), key.public_key).ok());
    test::TestKey other;
    // A freshly made key pair: the signature must fail against it. The rfind check at position 0
    // tests that the error begins with the prefix.
    auto refused = verify_codesign(release.app(), other.public_key);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(
        refused.error().rfind("Codesign verification failed for " + release.app().string(), 0), 0u)
        << refused.error();
}

// Each case stages and signs a fresh release, so one change never affects the next case.
TEST_F(SignatureTest, AnyChangeAfterSigningBreaksTheSignature) {
    struct Case {
        const char* what;
        std::function<void(const test::StagedRelease&)> change;
        bool bundle;  // else the executable
    };
    const Case cases[] = {
        {"executable rewritten",
         [](auto& r) { write_text(r.exe(), "#!/bin/sh\necho evil\n", true); }, false},
        {"executable bit dropped",
         [](auto& r) { fs::permissions(r.exe(), fs::perms::owner_exec, fs::perm_options::remove); },
         false},
        {"signature missing", [](auto& r) { fs::remove(signature_path(r.exe())); }, false},
        {"signature truncated", [](auto& r) { fs::resize_file(signature_path(r.exe()), 10); },
         false},
        {"bundle file changed",
         [](auto& r) { write_text(r.app() / "assets" / "main.css", "body{x}"); }, true},
        {"unsigned file added", [](auto& r) { write_text(r.app() / "extra.so", "x"); }, true},
        {"unsigned folder added", [](auto& r) { fs::create_directories(r.app() / "plugins"); },
         true},
        {"file removed", [](auto& r) { fs::remove(r.app() / "VERSION"); }, true},
        {"link retargeted",
         [](auto& r) {
             fs::remove(r.app() / "style.css");
             // The link keeps its name but gets another target, so the signature must cover link
             // targets.
             fs::create_symlink("assets/icons/codex.svg", r.app() / "style.css");
         },
         true},
        {"link replaced by its file",
         [](auto& r) {
             fs::remove(r.app() / "style.css");
             // The link is replaced by a regular file, so the signature must tell a link from a
             // file.
             fs::copy_file(r.app() / "assets" / "main.css", r.app() / "style.css");
         },
         true},
        {"file renamed", [](auto& r) { fs::rename(r.app() / "VERSION", r.app() / "VERSION2"); },
         true},
    };
    for (const auto& c : cases) {
        test::TempDir fresh;
        test::StagedRelease r(fresh.path(), "1.0.0-nightly.0000000");
        r.sign(key);
        c.change(r);
        const fs::path target = c.bundle ? r.app() : r.exe();
        EXPECT_FALSE(verify_codesign(target, key.public_key).ok()) << c.what;
    }
}

TEST_F(SignatureTest, ABundleHoldingAFifoCannotBeSignedOrVerified) {
    release.sign(key);
    // The fifo is added after signing; neither verifying nor signing may accept a bundle holding
    // it.
    ASSERT_EQ(::mkfifo((release.app() / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(verify_codesign(release.app(), key.public_key).ok());
    EXPECT_FALSE(sign_path(release.app(), key.private_pem).ok());
}

TEST_F(SignatureTest, TheBuildsTestKeyVerifiesWhatItSigned) {
    const std::string pem = read_text(TELMOR_TEST_SIGNING_KEY);
    // An empty key file means this build signs with a key whose private half is not available.
    if (pem.empty())
        GTEST_SKIP() << "this build names a real release key; its private half is not here";
    ASSERT_TRUE(sign_path(release.app(), pem).ok());
    // With no key given, verify_codesign checks against the key the build trusts.
    EXPECT_TRUE(verify_codesign(release.app()).ok());
    // Signing again with the fixture's key replaces the signature, which the build's key then
    // refuses.
    release.sign(key);  // another key: the build's key refuses it
    EXPECT_FALSE(verify_codesign(release.app()).ok());
}

// Archives made with the real tar from a small tree under src, unpacked into dest.
class Bench {
  public:
    // dest sits two levels below root, so a member that escapes by "../" lands in root/work, where
    // the tests look.
    Bench() {
        fs::create_directories(src());
        fs::create_directories(dest());
    }
    fs::path root() const { return dir.path(); }
    fs::path src() const { return root() / "src"; }
    fs::path dest() const { return root() / "work" / "dest"; }
    fs::path archive() const { return root() / "a.tar.gz"; }
    // tar runs inside src, so member names are relative unless extra (such as -P) says otherwise.
    // A failed ASSERT returns only from pack.
    void pack(const std::string& members, const std::string& extra = "") const {
        ASSERT_TRUE(shell("cd " + sh_quote(src().string()) + " && tar czf " +
                          sh_quote(archive().string()) + " " + extra + " " + members))
            << members;
    }

  private:
    test::TempDir dir;
};

TEST(Extract, UnpacksFilesFoldersAndInsideLinks) {
    Bench b;
    // These lambdas let the test body write src(), dest() and archive() as Bench's own code does.
    auto src = [&] { return b.src(); };
    auto dest = [&] { return b.dest(); };
    auto archive = [&] { return b.archive(); };
    write_text(src() / "app" / "bin" / "prog", "x", true);
    // A relative link that stays inside app.
    fs::create_symlink("bin/prog", src() / "app" / "current");
    b.pack("app");
    auto done = extract_tar(archive(), dest());
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(read_text(dest() / "app" / "bin" / "prog"), "x");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dest() / "app" / "current")));
    // The executable bit survives packing and extraction.
    EXPECT_EQ(::access((dest() / "app" / "bin" / "prog").c_str(), X_OK), 0);
}

TEST(Extract, RefusesMembersThatAreNotPlainOrLeaveTheDestination) {
    struct Case {
        const char* what;
        std::function<void(Bench&)> make;
    };
    const Case cases[] = {
        {"fifo",
         [](Bench& t) {
             fs::create_directories(t.src() / "app");
             ASSERT_EQ(::mkfifo((t.src() / "app" / "pipe").c_str(), 0600), 0);
             t.pack("app");
         }},
        {"absolute member name",
         [](Bench& t) {
             write_text(t.root() / "abs" / "planted", "x");
             // -P keeps the leading slash, so the member name stays absolute.
             t.pack(sh_quote((t.root() / "abs" / "planted").string()), "-P");
         }},
        {"dot-dot member name",
         [](Bench& t) {
             write_text(t.root() / "work" / "escaped", "x");
             fs::create_directories(t.src() / "sub");
             // Run from src/sub, the member is named ../../work/escaped, which from dest also
             // points at root/work/escaped.
             ASSERT_TRUE(shell("cd " + sh_quote((t.src() / "sub").string()) + " && tar czPf " +
                               sh_quote(t.archive().string()) + " ../../work/escaped"));
             // The source file is removed, so the final check sees only what extraction wrote.
             fs::remove(t.root() / "work" / "escaped");
         }},
        {"link pointing out",
         [](Bench& t) {
             fs::create_directories(t.src() / "app");
             // From dest/app, three levels up leads out of dest.
             fs::create_symlink("../../../outside", t.src() / "app" / "out");
             t.pack("app");
         }},
        {"absolute link",
         [](Bench& t) {
             fs::create_directories(t.src() / "app");
             fs::create_symlink("/etc", t.src() / "app" / "etc");
             t.pack("app");
         }},
        // Each link alone stays inside by its name; followed together they leave.
        {"chain of links leaving",
         [](Bench& t) {
             fs::create_symlink(".", t.src() / "a");
             // b to "a/.." looks like the top by name alone. Followed through a (which is "."), it
             // resolves to "./..", the destination's parent.
             fs::create_symlink("a/..", t.src() / "b");
             t.pack("a b");
         }},
    };
    for (const auto& c : cases) {
        Bench t;
        c.make(t);
        auto done = extract_tar(t.archive(), t.dest());
        EXPECT_FALSE(done.ok()) << c.what;
        // Whatever the case, nothing may appear at root/work/escaped, the place an escaping member
        // would land.
        EXPECT_FALSE(fs::exists(fs::symlink_status(t.root() / "work" / "escaped"))) << c.what;
    }
}

TEST(Extract, ACorruptArchiveFailsWithTarsMessage) {
    Bench b;
    write_text(b.archive(), "this is not gzip");
    auto done = extract_tar(b.archive(), b.dest());
    ASSERT_FALSE(done.ok());
    // The error must start with "tar extract failed: ".
    EXPECT_EQ(done.error().rfind("tar extract failed: ", 0), 0u) << done.error();
}

TEST(TreeOps, RemovingATreeNeverFollowsItsLinks) {
    test::TempDir dir;
    const fs::path outside = fs::path(dir.path()) / "outside";
    write_text(outside / "keep", "precious");
    const fs::path tree = fs::path(dir.path()) / "tree";
    fs::create_directories(tree / "sub");
    fs::create_directory_symlink(outside, tree / "sub" / "link");
    fs::create_directory_symlink(outside, fs::path(dir.path()) / "top-link");
    // The tree holds a directory link, and the second call targets a link itself. Both are gone
    // afterwards, while the directory they point to is left untouched.
    EXPECT_FALSE(remove_tree(tree));
    EXPECT_FALSE(remove_tree(fs::path(dir.path()) / "top-link"));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(dir.path()) / "top-link")));
    EXPECT_EQ(read_text(outside / "keep"), "precious");
}

TEST(TreeOps, CopyReproducesLinksAndPermissions) {
    test::TempDir dir;
    const fs::path from = fs::path(dir.path()) / "from";
    write_text(from / "bin" / "prog", "p", true);
    write_text(from / "data", "d");
    fs::create_symlink("bin/prog", from / "link");
    // A link whose target does not exist is copied as a link, not resolved.
    fs::create_symlink("/nowhere/at/all", from / "dangling");
    // The destination's parents do not exist yet, so copy_dir_recursive must create them.
    const fs::path to = fs::path(dir.path()) / "to" / "deeper";
    auto copied = copy_dir_recursive(from, to);
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(read_text(to / "bin" / "prog"), "p");
    EXPECT_EQ(::access((to / "bin" / "prog").c_str(), X_OK), 0);
    // Link targets are copied as they are, still relative.
    EXPECT_EQ(fs::read_symlink(to / "link"), "bin/prog");
    EXPECT_EQ(fs::read_symlink(to / "dangling"), "/nowhere/at/all");
}

TEST(TreeOps, AFreshCopyReplacesAPlantedLinkInsteadOfWritingThroughIt) {
    test::TempDir dir;
    const fs::path victim = fs::path(dir.path()) / "victim";
    write_text(victim, "precious");
    const fs::path source = fs::path(dir.path()) / "new";
    write_text(source, "new agent", true);
    const fs::path staging = fs::path(dir.path()) / ".telmor-nightly.new";
    // A link already sits at the staging name and points at a file that must not change.
    fs::create_symlink(victim, staging);
    // copy_file_fresh must replace the link with a new regular file instead of opening it and
    // writing to its target.
    auto copied = copy_file_fresh(source, staging);
    ASSERT_TRUE(copied.ok()) << copied.error();
    EXPECT_EQ(read_text(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(staging)));
    EXPECT_EQ(read_text(staging), "new agent");
}

}  // namespace
}  // namespace telmor::updater
