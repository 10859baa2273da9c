#pragma once

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"
#include "updater/signature.hpp"

namespace telmor::test {

// An Ed25519 key pair made for one test.
struct TestKey {
    TestKey();
    std::string private_pem;
    updater::PublicKey public_key{};
};

// Runs a shell command line; true when it exits 0.
bool shell(const std::string& command);

// Quotes a text for /bin/sh.
std::string sh_quote(const std::string& text);

// A self-signed certificate for "localhost" and 127.0.0.1, made for this run.
struct Certificate {
    Certificate();
    TempDir dir;
    std::string cert = dir.path() + "/cert.pem";
    std::string key = dir.path() + "/key.pem";
    bool ok = false;
};

// Writes `content` to `path` (parents created), optionally executable.
void write_text(const std::filesystem::path& path, const std::string& content,
                bool executable = false);
std::string read_text(const std::filesystem::path& path);

// A release as the release target lays it out, staged under `root` before packing: the agent
// executable in stage/server, the bundle in stage/desktop. Tests change the staged files
// (before or after signing) and then pack.
class StagedRelease {
  public:
    StagedRelease(std::filesystem::path root, std::string version, std::string channel = "nightly");

    const std::filesystem::path& server_dir() const { return server_; }
    const std::filesystem::path& desktop_dir() const { return desktop_; }
    std::filesystem::path exe() const;
    std::filesystem::path app() const;

    void sign(const TestKey& key) const;
    // Packs stage/server and stage/desktop into `out`/server.tar.gz and desktop.tar.gz.
    void pack(const std::filesystem::path& out) const;

  private:
    std::filesystem::path server_;
    std::filesystem::path desktop_;
    std::string channel_;
};

}  // namespace telmor::test
