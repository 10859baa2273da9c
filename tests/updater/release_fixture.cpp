/*
 * Builds the on-disk fixtures for the updater tests: a fresh Ed25519 key pair, a one-day
 * self-signed TLS certificate made with the openssl command line, small file helpers, and a staged
 * release tree. StagedRelease writes a fake agent script and a desktop bundle under root/stage. It
 * can sign both with a TestKey through updater::sign_path and packs each directory into its own
 * gzip tarball. Tests edit the staged files between construction, sign and pack. Shell work goes
 * through std::system, with every path wrapped by sh_quote.
 */
#include "release_fixture.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "updater/names.hpp"

namespace telmor::test {

namespace fs = std::filesystem;

// Writes the private key as unencrypted PEM into a memory BIO and copies it out, then copies the
// raw public key into the fixed-size public_key buffer.
TestKey::TestKey() {
    EVP_PKEY* pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer and is not NUL-terminated, so the bytes are
    // copied by size before BIO_free releases them.
    long size = BIO_get_mem_data(bio, &data);
    private_pem.assign(data, static_cast<std::size_t>(size));
    // In-out length: it starts as the buffer's capacity and receives the number of bytes written.
    std::size_t length = public_key.size();
    EVP_PKEY_get_raw_public_key(pkey, public_key.data(), &length);
    BIO_free(bio);
    EVP_PKEY_free(pkey);
}

// Any non-zero status counts as failure, including a shell that cannot start or a command that is
// not found.
bool shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Inside single quotes sh takes every byte literally, so only a quote needs care: it closes the
// string, adds an escaped quote and reopens. For example, it's becomes 'it'\''s'.
std::string sh_quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The cert and key paths come from member initializers that use dir, which is declared first and
// so exists before them. The key has no passphrase (-nodes), and ok records whether openssl exited
// 0, with its output discarded.
Certificate::Certificate() {
    ok = shell(
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost "
        "-addext subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        sh_quote(key) + " -out " + sh_quote(cert) + " >/dev/null 2>&1");
}

// Existing content is truncated. The stream sits in its own scope so the file is closed and
// flushed before its mode changes: 0755 when executable, else 0644.
void write_text(const fs::path& path, const std::string& content, bool executable) {
    fs::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }
    fs::permissions(path, executable ? fs::perms::owner_all | fs::perms::group_read |
                                           fs::perms::group_exec | fs::perms::others_read |
                                           fs::perms::others_exec
                                     : fs::perms::owner_read | fs::perms::owner_write |
                                           fs::perms::group_read | fs::perms::others_read);
}

// Reads every byte unchanged; a file that cannot be opened yields an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// exe() and app() read channel_, which is initialized before the body runs. Both scripts print
// their version, so a test can tell which release actually ran.
StagedRelease::StagedRelease(fs::path root, std::string version, std::string channel)
    : server_(root / "stage" / "server"),
      desktop_(root / "stage" / "desktop"),
      channel_(std::move(channel)) {
    write_text(exe(), "#!/bin/sh\necho agent " + version + "\n", true);
    write_text(app() / "telmor-client", "#!/bin/sh\necho client " + version + "\n", true);
    write_text(app() / "assets" / "main.css", "body { }\n");
    fs::create_directories(app() / "assets" / "icons");
    write_text(app() / "assets" / "icons" / "codex.svg", "<svg/>\n");
    // Links inside a bundle are part of a release and are reproduced as links.
    fs::create_symlink("assets/main.css", app() / "style.css");
    // Written with no trailing newline, so reading the file gives exactly the version string.
    write_text(app() / "VERSION", version);
}

fs::path StagedRelease::exe() const {
    return server_ / updater::channel_binary_name(channel_);
}

fs::path StagedRelease::app() const {
    return desktop_ / std::string(updater::channel_app_name(channel_));
}

// Signs the agent executable and then the whole bundle. ASSERT_TRUE returns only from this helper,
// so a caller that must stop on a failed signature has to check for a fatal failure itself.
void StagedRelease::sign(const TestKey& key) const {
    for (const auto& path : {exe(), app()}) {
        auto signed_ok = updater::sign_path(path, key.private_pem);
        ASSERT_TRUE(signed_ok.ok()) << signed_ok.error();
    }
}

// Using -C with . stores entries relative to each stage directory, so the archives unpack as the
// directory contents rather than under stage paths.
void StagedRelease::pack(const fs::path& out) const {
    fs::create_directories(out);
    ASSERT_TRUE(shell("tar czf " + sh_quote((out / "server.tar.gz").string()) + " -C " +
                      sh_quote(server_.string()) + " ."));
    ASSERT_TRUE(shell("tar czf " + sh_quote((out / "desktop.tar.gz").string()) + " -C " +
                      sh_quote(desktop_.string()) + " ."));
}

}  // namespace telmor::test
