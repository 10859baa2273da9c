#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "util/result.hpp"

namespace telmor::updater {

using PublicKey = std::array<unsigned char, 32>;  // a raw Ed25519 public key

// Where the detached signature of `path` lives: "<path>.sig" beside a file, "<path>/.signature"
// inside a bundle (the one entry its signature does not cover).
std::filesystem::path signature_path(const std::filesystem::path& path);

// What a signature covers, as one text: for a file its executable bit and SHA-256; for a
// bundle every entry under it (sorted by name, links not followed) with its kind, name and, for
// files, executable bit and SHA-256, for links the target text. An added, removed or changed
// entry changes it. Fails for anything other than files, directories and symbolic links.
util::Result<std::string> signed_content(const std::filesystem::path& path);

// Checks the detached signature of `path` against `key`.
util::Result<void> verify_signature(const std::filesystem::path& path, const PublicKey& key);

// Signs `path` with an Ed25519 private key in PEM form and writes its detached signature.
util::Result<void> sign_path(const std::filesystem::path& path, std::string_view private_key_pem);

}  // namespace telmor::updater
