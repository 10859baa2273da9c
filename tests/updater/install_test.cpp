// Releases against the dev agent's release role over TLS, installed under a temporary HOME and
// TMPDIR with the real tar; the service manager is faked on PATH.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent_stand_ins.hpp"
#include "api/tls.hpp"
#include "base/build_info.hpp"
#include "base/runtime/test_ui_loop.hpp"
#include "release_fixture.hpp"
#include "support/dev_agent.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "updater/install.hpp"

namespace telmor::updater {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every staged release carries this version. Successful cases expect the installed app's VERSION
// file to hold exactly this text.
const std::string new_version = "0.2.0-nightly.beefcaf";

// Every entry under `root` with what it is, except the paths the installation may change.
std::map<std::string, std::string> snapshot(const fs::path& root,
                                            const std::vector<fs::path>& targets) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    // Errors end the walk through `ec` rather than throwing. A root that does not exist yields an
    // empty map, so a case without a victim folder compares two empty maps.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        // lexically_relative gives "." for the target itself and a path without a leading ".." for
        // anything below it, so both count as the target. An empty result means the paths cannot
        // be related, and the entry is kept. The match is purely lexical: links are not resolved.
        const bool target = std::any_of(targets.begin(), targets.end(), [&](const fs::path& t) {
            auto rel = p.lexically_relative(t);
            return !rel.empty() && *rel.begin() != "..";
        });
        if (target) {
            // A real target directory is not descended into. A link is left alone, since the
            // iterator does not follow directory links by default.
            if (it->is_directory() && !it->is_symlink())
                it.disable_recursion_pending();
            continue;
        }
        // symlink_status describes the entry itself, so a link is recorded by its text and a file
        // by its contents. A retargeted link or a rewritten file then shows up as a difference
        // between two snapshots.
        auto status = it->symlink_status();
        std::string what = fs::is_symlink(status)     ? "link " + fs::read_symlink(p).string()
                           : fs::is_directory(status) ? "dir"
                                                      : "file " + test::read_text(p);
        out[p.string()] = what;
    }
    return out;
}

// The dev agent, its certificate and the release folder are shared by the whole suite. Each test
// gets its own TLS context, signing key, roots and UI loop.
class InstallTest : public ::testing::Test {
  protected:
    // When the agent cannot run, nothing is created and the statics stay null, which SetUp turns
    // into a skip for every test.
    static void SetUpTestSuite() {
        if (!test::DevAgent::available())
            return;
        certificate = new test::Certificate;
        releases = new test::TempDir;
        // Release port 0 lets the agent pick a free port, which origin() reads back from info().
        agent = new test::DevAgent({"--release-dir", releases->path(), "--release-port", "0",
                                    "--tls-cert", certificate->cert, "--tls-key", certificate->key},
                                   "serve");
    }
    static void TearDownTestSuite() {
        // Deleting null is a no-op, so this also works after SetUpTestSuite returned early.
        delete agent;
        delete releases;
        delete certificate;
        agent = nullptr;
        releases = nullptr;
        certificate = nullptr;
    }
    void SetUp() override {
        if (!agent)
            GTEST_SKIP() << "node or the dev agent is not available";
        ASSERT_TRUE(certificate->ok);
        // SSL_CERT_FILE names the test certificate while the client context is made, so that
        // context trusts the agent's certificate.
        test::ScopedEnv trust("SSL_CERT_FILE", certificate->cert);
        tls = api::make_tls_client_context();
        // Each test starts without scripted replies left on the agent by an earlier test.
        agent->control("POST", "/control/reset");
    }

    std::string origin() const {
        return "https://localhost:" + std::to_string(agent->info()["release_port"].get<int>());
    }
    // All of these derive from `root`, so when a table case moves root, home, tmp and the install
    // paths all move with it.
    fs::path home() const { return root / "home"; }
    fs::path tmp() const { return root / "tmp"; }
    fs::path exe() const { return home() / ".telmor/bin/telmor-nightly"; }
    fs::path app() const { return home() / "Applications/Telmor Nightly.app"; }

    // A release signed by `key`, published under /<name>/ on the release server.
    api::UpdateInfo publish(const std::string& name, const test::StagedRelease& staged) const {
        // The release is packed into releases/<name>/, which the agent serves. The returned
        // manifest points both asset URLs there, and cases then edit that manifest.
        staged.pack(fs::path(releases->path()) / name);
        api::UpdateInfo info;
        info.version = new_version;
        info.commit = "beefcafe0000";
        // The tests expect the installation's work folder under TMPDIR to be named after this
        // value, as telmor-update-beefcaf.
        info.commit_short = "beefcaf";
        info.channel = "nightly";
        info.published = "2026-12-12T20:00:00Z";
        info.assets.server_macos_arm64 = origin() + "/" + name + "/server.tar.gz";
        info.assets.desktop_macos_arm64 = origin() + "/" + name + "/desktop.tar.gz";
        return info;
    }

    InstallOptions options() const {
        InstallOptions o;
        o.home = home();
        o.temp_root = tmp();
        o.build_channel = "nightly";
        // Only releases signed with this test key verify, which is why a case signed with another
        // key must fail.
        o.key = key.public_key;
        o.download.tls = tls;
        // The 5 s idle limit keeps a hung download from stalling a case for long; the idle tests
        // lower it further.
        o.download.idle_timeout = 5s;
        o.restart.pause = 20ms;
        return o;
    }

    void install_old_version() const {
        // Old contents that the failure cases expect to find unchanged afterwards.
        test::write_text(exe(), "old agent", true);
        test::write_text(app() / "VERSION", "old");
    }

    util::Result<void> install(const api::UpdateInfo& info, const InstallOptions& o) {
        test::ScopedEnv home_env("HOME", home().string());
        // HOME is set while the task runs. A task that does not finish within 60 s comes back
        // empty and becomes an error, so a hang fails one case rather than stopping the table.
        auto result = test::run_task(loop, download_and_install(info, o), 60s);
        if (!result)
            return util::fail("the installation did not finish");
        return std::move(*result);
    }

    static inline test::Certificate* certificate = nullptr;
    static inline test::TempDir* releases = nullptr;
    static inline test::DevAgent* agent = nullptr;

    std::shared_ptr<boost::asio::ssl::context> tls;
    test::TestKey key;
    // Gives `root` a folder before any case runs; the tests outside the table keep using it.
    test::TempDir first_root;
    // Holds the temporary HOME and TMPDIR; a case of a table moves it to a fresh folder.
    fs::path root = first_root.path();
    // Staged releases are built here, apart from root, so the snapshots of root never include
    // them.
    test::TempDir work;
    rt::TestUiLoop loop;
};

struct Case {
    std::string name;
    // Changes to the staged release before and after it is signed.
    std::function<void(test::StagedRelease&)> before_sign = [](auto&) {};
    std::function<void(test::StagedRelease&)> after_sign = [](auto&) {};
    std::function<void(api::UpdateInfo&)> manifest = [](auto&) {};
    // What the home and the temporary directory held before (an earlier run, a planted link).
    std::function<void(const fs::path& home, const fs::path& tmp)> before = [](auto&, auto&) {};
    bool old_version_installed = false;
    // When set, the release is signed with a freshly made key that the install options do not
    // trust.
    bool signed_by_other_key = false;
    std::string error;  // empty: the installation succeeds
};

TEST_F(InstallTest, ReleasesInstallOnlyWhenWhollyOurs) {
    const std::vector<Case> cases = {
        {.name = "first-install"},
        {.name = "upgrade", .old_version_installed = true},
        {.name = "leftovers",
         .before =
             [](const fs::path& home, const fs::path& tmp) {
                 // An earlier run stopped part-way; some of what it left points elsewhere.
                 test::write_text(home / "victim/keep", "precious");
                 test::write_text(home / "victim/file", "precious");
                 // The installation's own work folder already exists, and its server part links
                 // into victim. Clearing it by following the link would change victim, which the
                 // victim snapshot would catch.
                 fs::create_directories(tmp / "telmor-update-beefcaf");
                 fs::create_directory_symlink(home / "victim",
                                              tmp / "telmor-update-beefcaf/server");
                 fs::create_directories(home / ".telmor/bin");
                 // The staging name of the new agent binary is a link to victim/file, so writing
                 // through it would overwrite that file.
                 fs::create_symlink(home / "victim/file", home / ".telmor/bin/.telmor-nightly.new");
                 // Both the .new and the .old app folders each hold a link to victim, so removing
                 // them must not reach through the link.
                 fs::create_directories(home / "Applications/.Telmor Nightly.app.new");
                 fs::create_directory_symlink(home / "victim",
                                              home / "Applications/.Telmor Nightly.app.new/v");
                 fs::create_directories(home / "Applications/.Telmor Nightly.app.old");
                 fs::create_directory_symlink(home / "victim",
                                              home / "Applications/.Telmor Nightly.app.old/v");
             },
         .old_version_installed = true},
        {.name = "missing-asset",
         .manifest = [](api::UpdateInfo& i) { i.assets.server_macos_arm64.reset(); },
         .error = "No server-macos-arm64 asset in release"},
        {.name = "not-found",
         .manifest =
             [](api::UpdateInfo& i) {
                 // Only the desktop URL is broken, so the server archive is found and the failure
                 // comes from the second download.
                 i.assets.desktop_macos_arm64 = *i.assets.desktop_macos_arm64 + ".missing";
             },
         .error = "Download returned 404 Not Found for "},
        {.name = "plain-http",
         .manifest =
             [](api::UpdateInfo& i) {
                 auto& url = *i.assets.server_macos_arm64;
                 // Replaces the five characters "https" with "http" and keeps the rest of the URL.
                 url.replace(0, 5, "http");
             },
         .error = "only https is allowed"},
        {.name = "corrupt-archive",
         .after_sign =
             [](test::StagedRelease& r) {
                 // Packed afterwards from these files: the app archive becomes garbage below.
                 test::write_text(r.desktop_dir().parent_path() / "corrupt", "yes");
             },
         .error = "tar extract failed: "},
        {.name = "wrong-layout",
         .after_sign =
             [](test::StagedRelease& r) {
                 fs::create_directories(r.server_dir() / "nested");
                 // The binary now sits one level down, so it is missing from the path where the
                 // install expects it.
                 fs::rename(r.exe(), r.server_dir() / "nested/telmor-nightly");
             },
         .error = "Expected server binary not found after extract: "},
        {.name = "bad-signature",
         .signed_by_other_key = true,
         .error = "Codesign verification failed for "},
        {.name = "unsigned-file-added",
         .after_sign =
             [](test::StagedRelease& r) { test::write_text(r.app() / "assets/evil.js", "x"); },
         .error = "Codesign verification failed for "},
        {.name = "commit-traversal",
         .manifest = [](api::UpdateInfo& i) { i.commit_short = "../../escape"; },
         .error = "Release commit_short \"../../escape\" is not a plain name"},
        {.name = "fifo-in-bundle",
         .after_sign = [](test::StagedRelease& r) { ::mkfifo((r.app() / "pipe").c_str(), 0600); },
         .error = "is neither a file, a directory nor a link"},
        {.name = "escaping-link",
         .after_sign =
             [](test::StagedRelease& r) {
                 // Four ".." steps climb out of assets, the bundle and beyond the extraction
                 // destination.
                 fs::create_symlink("../../../../victim", r.app() / "assets/out");
             },
         .error = "points outside the destination"},
        {.name = "wrong-channel",
         .manifest = [](api::UpdateInfo& i) { i.channel = "preview"; },
         .error = "Release channel \"preview\" is not this build's channel \"nightly\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir case_root;
        // A new folder for each case keeps one case's leftovers out of the next.
        root = case_root.path();
        fs::create_directories(home());
        fs::create_directories(tmp());
        // This sits outside every target, so the root snapshot checks it stays as it was.
        test::write_text(home() / "outside/keep", "untouched");
        if (c.old_version_installed)
            install_old_version();
        c.before(home(), tmp());
        // Taken after `before` has run. It is empty when the case planted no victim.
        const auto victim_before = snapshot(home() / "victim", {});

        test::StagedRelease staged(fs::path(work.path()) / c.name, new_version);
        c.before_sign(staged);
        test::TestKey other;
        staged.sign(c.signed_by_other_key ? other : key);
        c.after_sign(staged);
        auto info = publish(c.name, staged);
        // after_sign cannot reach the published archive, so the marker it leaves makes the archive
        // be overwritten with garbage after packing.
        if (fs::exists(staged.desktop_dir().parent_path() / "corrupt"))
            test::write_text(fs::path(releases->path()) / c.name / "desktop.tar.gz", "garbage");
        // Manifest edits come after publish, because the asset URLs built there from origin() are
        // what the edits change.
        c.manifest(info);

        // Where the installation may write: the agent's and the app's folders, its own
        // temporary directory (the agent's socket lives under .telmor too).
        const std::vector<fs::path> targets = {home() / ".telmor", home() / "Applications",
                                               tmp() / "telmor-update-beefcaf"};
        // The snapshot of everything outside the targets, taken before the install runs.
        const auto untouched_before = snapshot(root, targets);
        // A fake service manager and a socket listening at the agent's instance path are in place
        // for the restart step.
        test::FakeSystemctl systemctl(true);
        test::ListeningSocket agent_socket(home() / ".telmor/instances/nightly/socket");

        auto result = install(info, options());

        // These checks hold for every case, whether it succeeds or fails: nothing outside the
        // targets changes, victim stays intact and the work folder is gone.
        EXPECT_EQ(snapshot(root, targets), untouched_before);
        EXPECT_EQ(snapshot(home() / "victim", {}), victim_before);
        EXPECT_FALSE(fs::exists(tmp() / "telmor-update-beefcaf"));
        // A case that goes wrong is reported and the table goes on.
        if (c.error.empty()) {
            if (!result.ok()) {
                ADD_FAILURE() << result.error();
                // Skips the file checks, which would only fail again on files that were never
                // installed.
                continue;
            }
            EXPECT_EQ(test::read_text(exe()), test::read_text(staged.exe()));
            EXPECT_EQ(test::read_text(app() / "VERSION"), new_version);
            // The link must stay a link with its relative text, not become a copy of the file it
            // points to.
            EXPECT_EQ(fs::read_symlink(app() / "style.css"), "assets/main.css");
            EXPECT_EQ(::access(exe().c_str(), X_OK), 0);
            // symlink_status is used so that a dangling link left behind still counts as a
            // leftover.
            EXPECT_FALSE(
                fs::exists(fs::symlink_status(home() / "Applications/.Telmor Nightly.app.old")));
            EXPECT_FALSE(
                fs::exists(fs::symlink_status(home() / "Applications/.Telmor Nightly.app.new")));
            EXPECT_FALSE(
                fs::exists(fs::symlink_status(home() / ".telmor/bin/.telmor-nightly.new")));
        } else {
            if (result.ok()) {
                ADD_FAILURE() << "installed";
                continue;
            }
            // A substring match, because the messages go on to name paths and URLs.
            EXPECT_NE(result.error().find(c.error), std::string::npos) << result.error();
            // A failed install must leave the earlier version as it was, or leave nothing when
            // there was none.
            if (c.old_version_installed) {
                EXPECT_EQ(test::read_text(exe()), "old agent");
                EXPECT_EQ(test::read_text(app() / "VERSION"), "old");
            } else {
                EXPECT_FALSE(fs::exists(exe()));
                EXPECT_FALSE(fs::exists(app()));
            }
        }
    }
}

TEST_F(InstallTest, AFailedSwapOfTheAppPutsTheOldOneBack) {
    fs::create_directories(tmp());
    install_old_version();
    test::StagedRelease staged(fs::path(work.path()) / "swap", new_version);
    staged.sign(key);
    auto info = publish("swap", staged);
    auto o = options();
    // Only the move of the new app onto the app path fails; every other rename goes through.
    o.rename = [this](const fs::path& from, const fs::path& to) -> std::error_code {
        if (to == app() && from.filename() == ".Telmor Nightly.app.new")
            return std::make_error_code(std::errc::io_error);
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec;
    };
    test::FakeSystemctl systemctl(true);
    auto result = install(info, o);
    ASSERT_FALSE(result.ok());
    // rfind from position 0 returning 0 means the error begins with this text.
    EXPECT_EQ(result.error().rfind("Failed to move new app into place: ", 0), 0u) << result.error();
    EXPECT_EQ(test::read_text(app() / "VERSION"), "old");
    // After putting the old app back, no .old folder may remain.
    EXPECT_FALSE(fs::exists(home() / "Applications/.Telmor Nightly.app.old"));
}

TEST_F(InstallTest, FileStepsRunOffTheUiThread) {
    fs::create_directories(tmp());
    install_old_version();
    test::StagedRelease staged(fs::path(work.path()) / "threads", new_version);
    staged.sign(key);
    auto info = publish("threads", staged);
    std::vector<bool> renames_on_ui;
    auto o = options();
    o.rename = [&](const fs::path& from, const fs::path& to) -> std::error_code {
        // Records for each rename whether it ran on the UI loop's thread.
        renames_on_ui.push_back(loop.running_in_this_thread());
        std::error_code ec;
        fs::rename(from, to, ec);
        return ec;
    };
    test::FakeSystemctl systemctl(true);
    test::ListeningSocket agent_socket(home() / ".telmor/instances/nightly/socket");
    // HOME is set here directly, because this test runs the task itself rather than through
    // install().
    test::ScopedEnv home_env("HOME", home().string());
    auto result = test::run_task(loop, download_and_install(info, o), 60s);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->ok()) << result->error();
    // The agent's swap, the app's two renames.
    EXPECT_EQ(renames_on_ui, std::vector<bool>(3, false));
}

TEST_F(InstallTest, RedirectsAreFollowedUpToTenAndOnlyToHttps) {
    fs::create_directories(tmp());
    test::StagedRelease staged(fs::path(work.path()) / "redirects", new_version);
    staged.sign(key);
    auto info = publish("redirects", staged);
    // /hop/N redirects to /hop/N-1; /hop/0 to the archive itself.
    auto chain = [&](const std::string& asset, int hops) {
        // Registers one reply for each hop. With hops = 3: hop/2 goes to hop/1, hop/1 to hop/0 and
        // hop/0 to /redirects/<asset>, which is three redirects in all. The returned URL is the
        // first hop.
        for (int n = hops - 1; n >= 0; --n) {
            const std::string to =
                n == 0 ? "/redirects/" + asset : "/hop/" + asset + "/" + std::to_string(n - 1);
            agent->control(
                "POST", "/control/replies",
                {{"path", "/hop/" + asset + "/" + std::to_string(n)},
                 {"listener", "release"},
                 {"reply", {{"status", 302}, {"raw", ""}, {"headers", {{"Location", to}}}}}});
        }
        return origin() + "/hop/" + asset + "/" + std::to_string(hops - 1);
    };
    {
        test::FakeSystemctl systemctl(true);
        test::ListeningSocket agent_socket(home() / ".telmor/instances/nightly/socket");
        auto ten = info;
        // Ten redirects, the default limit, are still followed.
        ten.assets.server_macos_arm64 = chain("server.tar.gz", 10);
        ten.assets.desktop_macos_arm64 = chain("desktop.tar.gz", 1);
        auto result = install(ten, options());
        EXPECT_TRUE(result.ok()) << result.error();
    }
    // Drops the chains registered above before the next part registers its own.
    agent->control("POST", "/control/reset");
    {
        auto eleven = info;
        // Eleven redirects exceed the limit; the desktop URL is left direct.
        eleven.assets.server_macos_arm64 = chain("server.tar.gz", 11);
        auto result = install(eleven, options());
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find("more than 10 redirects"), std::string::npos)
            << result.error();
    }
    agent->control("POST", "/control/reset");
    {
        auto to_http = info;
        agent->control(
            "POST", "/control/replies",
            {{"path", "/to-http"},
             {"listener", "release"},
             {"reply",
              {{"status", 301},
               {"raw", ""},
               {"headers", {{"Location", "http://localhost:1/redirects/server.tar.gz"}}}}}});
        to_http.assets.server_macos_arm64 = origin() + "/to-http";
        auto result = install(to_http, options());
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().find("only https is allowed"), std::string::npos)
            << result.error();
    }
}

TEST_F(InstallTest, ADownloadWithoutProgressFailsAfterTheIdleTime) {
    fs::create_directories(tmp());
    test::StagedRelease staged(fs::path(work.path()) / "idle", new_version);
    staged.sign(key);
    auto info = publish("idle", staged);
    // The agent accepts the request for the server archive and never answers it.
    agent->control(
        "POST", "/control/replies",
        {{"path", "/idle/server.tar.gz"}, {"listener", "release"}, {"reply", {{"hang", true}}}});
    auto o = options();
    // With the idle limit lowered to 300 ms, the error text must quote that value.
    o.download.idle_timeout = 300ms;
    auto result = install(info, o);
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().find("no progress for 300 ms"), std::string::npos) << result.error();
    // The failed download leaves no agent binary installed.
    EXPECT_FALSE(fs::exists(exe()));
}

// A release file of `size` bytes that no two runs of the same bytes would hide a mix-up in.
std::string pseudo_random(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t x = 2463534242u;
    for (auto& c : out) {
        // xorshift steps on a 32-bit state; each output byte is the low byte of the state.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return out;
}

std::uintmax_t size_on_disk(const fs::path& file) {
    std::error_code ec;
    const auto size = fs::file_size(file, ec);
    // A file that is not there yet reads as 0, so the poll below can begin before the download has
    // created it.
    return ec ? 0 : size;
}

// The server sends the first part of an archive and holds the rest: a download that kept the
// body in memory until its end would show nothing on disk meanwhile.
TEST_F(InstallTest, ArchivesStreamToDiskAsTheyArrive) {
    // The server stops after 600,000 bytes of the 2 << 20 = 2,097,152-byte archive.
    const std::size_t held_at = 600'000;
    const std::string archive = pseudo_random(2 << 20);
    test::write_text(fs::path(releases->path()) / "stream/desktop.tar.gz", archive);
    agent->control("POST", "/control/replies",
                   {{"path", "/stream/desktop.tar.gz"},
                    {"listener", "release"},
                    {"reply", {{"hold_body_at", held_at}, {"hold", "rest"}}}});
    const fs::path dest = fs::path(work.path()) / "desktop.tar.gz";
    DownloadOptions o;
    o.tls = tls;
    std::optional<util::Result<std::uint64_t>> result;
    auto handle = rt::spawn(loop.executor(), [&]() -> rt::Task<void> {
        // `result` stays empty until the download finishes, which lets the test tell a held
        // download from a finished one.
        result.emplace(co_await download_file(origin() + "/stream/desktop.tar.gz", dest, o));
    });
    // The body arrives on the network thread, and nothing comes to this loop until the end.
    const auto until = std::chrono::steady_clock::now() + 60s;
    // Polls until the file reaches the held size, the download ends, or 60 s pass. run_for keeps
    // the loop turning between polls.
    while (size_on_disk(dest) != held_at && !result && std::chrono::steady_clock::now() < until)
        loop.run_for(5ms);
    // The download must still be waiting, yet its first part must already be on disk.
    ASSERT_FALSE(result.has_value()) << (result->ok() ? "finished" : result->error());
    EXPECT_EQ(size_on_disk(dest), held_at);
    // Lets the agent send the rest of the body.
    agent->control("POST", "/control/release", {{"hold", "rest"}});
    ASSERT_TRUE(loop.run_until([&] { return result.has_value(); }, 60s));
    ASSERT_TRUE(result->ok()) << result->error();
    // The returned count equals the full archive size.
    EXPECT_EQ(**result, archive.size());
    // Compared with == inside EXPECT_TRUE, so a mismatch is reported without printing two 2 MiB
    // strings.
    EXPECT_TRUE(test::read_text(dest) == archive);
}

TEST_F(InstallTest, ADownloadStalledPartWayFailsAfterTheIdleTime) {
    test::write_text(fs::path(releases->path()) / "stall/server.tar.gz", pseudo_random(300'000));
    agent->control("POST", "/control/replies",
                   {{"path", "/stall/server.tar.gz"},
                    {"listener", "release"},
                    {"reply", {{"hold_body_at", 100'000}, {"hold", "never"}}}});
    DownloadOptions o;
    o.tls = tls;
    o.idle_timeout = 300ms;
    auto result = test::run_task(
        loop, download_file(origin() + "/stall/server.tar.gz", fs::path(work.path()) / "s", o),
        60s);
    ASSERT_TRUE(result.has_value());
    ASSERT_FALSE(result->ok());
    EXPECT_NE(result->error().find("Failed to read response body for "), std::string::npos)
        << result->error();
    // The error must name both the body read that failed and the idle limit.
    EXPECT_NE(result->error().find("no progress for 300 ms"), std::string::npos) << result->error();
}

TEST(DefaultInstallOptions, FollowTheEnvironmentAndWaitThirtySecondsForProgress) {
    struct TmpCase {
        const char* tmpdir;  // null: unset
        fs::path temp_root;
    };
    const TmpCase cases[] = {
        {"/var/tmp/someone", "/var/tmp/someone"},
        {"", "/tmp"},
        {nullptr, "/tmp"},
    };
    for (const auto& c : cases) {
        test::ScopedEnv home("HOME", "/home/someone");
        // A null value leaves TMPDIR unset for this case.
        test::ScopedEnv tmp("TMPDIR", c.tmpdir);
        const auto o = default_install_options();
        EXPECT_EQ(o.home, "/home/someone");
        EXPECT_EQ(o.temp_root, c.temp_root) << (c.tmpdir ? c.tmpdir : "(unset)");
        EXPECT_EQ(o.build_channel, build::channel);
        EXPECT_EQ(o.download.idle_timeout, 30s);
        // The default limit is 10 redirects, the same number the redirect test allows.
        EXPECT_EQ(o.download.max_redirects, 10);
    }
}

}  // namespace
}  // namespace telmor::updater
