// The release this build lays out (the release-archives target, which ctest runs first), served by
// the dev agent's release role over TLS: the update check offers it to an earlier version, and it
// installs with the key the build trusts, under a temporary HOME and TMPDIR with the real tar.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "agent_stand_ins.hpp"
#include "api/tls.hpp"
#include "api/update.hpp"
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

// The directory where the release-archives target lays out the release inside the build tree.
const fs::path release_dir = fs::path(TELMOR_BINARY_DIR) / "release";

// Opening failure on either side counts as a mismatch. The four-iterator std::equal also fails
// when the lengths differ.
bool same_bytes(const fs::path& a, const fs::path& b) {
    std::ifstream left(a, std::ios::binary);
    std::ifstream right(b, std::ios::binary);
    if (!left || !right)
        return false;
    return std::equal(std::istreambuf_iterator<char>(left), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(right), std::istreambuf_iterator<char>());
}

TEST(BuildRelease, IsOfferedToAnEarlierVersionAndInstallsWithTheBuildsKey) {
    // The test skips rather than fails when node or the dev agent is missing.
    if (!test::DevAgent::available())
        GTEST_SKIP() << "node or the dev agent is not available";
    ASSERT_TRUE(fs::exists(release_dir / "nightly/latest.json"))
        << "the release-archives target has not run";
    test::Certificate certificate;
    ASSERT_TRUE(certificate.ok);
    // Before the process's shared TLS context is made, which the update check uses.
    test::ScopedEnv trust("SSL_CERT_FILE", certificate.cert);
    // A release port of 0 lets the agent choose a free port, which the test reads back from
    // info().
    test::DevAgent server({"--release-dir", release_dir.string(), "--release-port", "0",
                           "--tls-cert", certificate.cert, "--tls-key", certificate.key},
                          "serve");
    rt::TestUiLoop loop;

    api::UpdateCheckOptions check;
    check.base_url =
        "https://127.0.0.1:" + std::to_string(server.info()["release_port"].get<int>());
    check.channel = "nightly";
    // Any version earlier than the build's makes the check offer the build's release.
    check.current_version = "0.0.1-nightly.earlier";
    // The outer optional is empty if the task is not done within 20 seconds. The inner one is
    // empty when no update is offered, hence the two checks.
    auto offered = test::run_task(loop, api::check_update(check), 20s);
    ASSERT_TRUE(offered.has_value());
    ASSERT_TRUE(offered->has_value()) << "the build's release was not offered";
    const api::UpdateInfo info = **offered;
    EXPECT_EQ(info.version, build::version_text);
    EXPECT_EQ(info.commit_short, build::short_commit);

    test::TempDir root;
    const fs::path home = fs::path(root.path()) / "home";
    const fs::path tmp = fs::path(root.path()) / "tmp";
    fs::create_directories(tmp);
    test::ScopedEnv home_env("HOME", home.string());
    // The unit exists and restart succeeds, so the install's restart step has a service manager to
    // call.
    test::FakeSystemctl systemctl(true);
    // A listening socket at the agent's path stands for an agent that is already running.
    test::ListeningSocket agent_socket(home / ".telmor/instances/nightly/socket");
    InstallOptions options = default_install_options();  // the build's channel and key
    options.home = home;
    options.temp_root = tmp;
    options.download.tls = api::make_tls_client_context();
    // A short restart pause keeps the test fast.
    options.restart.pause = 20ms;

    auto installed = test::run_task(loop, download_and_install(info, options), 120s);
    ASSERT_TRUE(installed.has_value());
    ASSERT_TRUE(installed->ok()) << installed->error();

    const fs::path app = home / "Applications/Telmor Nightly.app";
    EXPECT_TRUE(same_bytes(app / "telmor-client", TELMOR_CLIENT));
    EXPECT_EQ(::access((app / "telmor-client").c_str(), X_OK), 0);
    EXPECT_TRUE(
        same_bytes(app / "assets/main.css", fs::path(TELMOR_SOURCE_DIR) / "assets/main.css"));
    const fs::path agent = home / ".telmor/bin/telmor-nightly";
    EXPECT_TRUE(same_bytes(agent, release_dir / "stage/server/telmor-nightly"));
    EXPECT_EQ(::access(agent.c_str(), X_OK), 0);
    // The working directory, named after the commit, is removed once the install is done.
    EXPECT_FALSE(fs::exists(tmp / ("telmor-update-" + info.commit_short)));
}

}  // namespace
}  // namespace telmor::updater
