/*
 * Builds the text a release signature covers and signs or verifies it with Ed25519 through
 * OpenSSL. signed_content turns a lone file into a "file" header plus one "f" line, and a
 * directory into a "bundle" header plus one line per entry sorted by name. sign_path and
 * verify_signature both work on that same text, so any change to its format invalidates every
 * existing signature. A signature is 64 raw bytes stored beside the file, or as .signature inside
 * the bundle, which the bundle listing skips. OpenSSL handles are held by unique_ptr deleters, so
 * every early return frees them.
 */
#include "updater/signature.hpp"

#include <fmt/format.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

namespace telmor::updater {

namespace fs = std::filesystem;

namespace {

using util::fail;

// Only the entry directly under the bundle root is skipped; a ".signature" deeper down is listed
// and signed like any other file.
constexpr std::string_view bundle_signature_name = ".signature";
// Ed25519 signatures are always this long; verification rejects any other size before doing any
// cryptography, and sign_path sizes its buffer by it.
constexpr std::size_t signature_size = 64;

struct PkeyFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BioFree {
    void operator()(BIO* p) const { BIO_free(p); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;
using Bio = std::unique_ptr<BIO, BioFree>;

// Length-prefixed, so names holding spaces or newlines cannot be confused with each other.
std::string field(std::string_view text) {
    // For example "a b" gives "3:a b", and an empty name gives "0:", the form file_line writes for
    // a lone file.
    return fmt::format("{}:{}", text.size(), text);
}

util::Result<std::string> sha256_of_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail(fmt::format("cannot read {}", file.string()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1)
        return fail("SHA-256 is not available");
    std::vector<char> buffer(1 << 16);
    // On the last short chunk read sets failbit, but gcount still holds the bytes it read, so the
    // tail is hashed before the loop ends; only bad() below counts as a read error.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.gcount() > 0)
            EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        return fail(fmt::format("cannot read {}", file.string()));
    // SHA-256 fills 32 of these bytes, which become 64 lowercase hex digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

// Only the owner's execute bit enters the signed text; group and other bits and the rest of the
// mode are not covered.
bool owner_executable(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (st.st_mode & S_IXUSR) != 0;
}

util::Result<std::string> file_line(const fs::path& file, std::string_view name) {
    auto hash = sha256_of_file(file);
    if (!hash)
        return fail(hash.error());
    // Produces "f x|- <hex> <field>", e.g. an executable bin/app gives "f x <64 hex digits>
    // 7:bin/app".
    return fmt::format("f {} {} {}\n", owner_executable(file) ? 'x' : '-', *hash, field(name));
}

util::Result<std::string> bundle_content(const fs::path& root) {
    std::error_code ec;
    std::vector<fs::path> names;
    // Links to directories are not descended into, since follow_directory_symlink is not set; an
    // error while opening or advancing ends the loop through ec.
    fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        fs::path relative = it->path().lexically_relative(root);
        if (relative == fs::path(bundle_signature_name))
            continue;
        names.push_back(std::move(relative));
    }
    if (ec)
        return fail(fmt::format("cannot list {}: {}", root.string(), ec.message()));
    // Comparing native strings gives a plain byte order, so the text does not depend on the order
    // in which the filesystem lists entries.
    std::sort(names.begin(), names.end(),
              [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
    std::string content = "bundle\n";
    for (const auto& name : names) {
        const fs::path full = root / name;
        // The kind is read without following links, so a link to a directory becomes one "l" line
        // holding its target text, and nothing behind it is hashed.
        auto status = fs::symlink_status(full, ec);
        if (ec)
            return fail(fmt::format("cannot read {}: {}", full.string(), ec.message()));
        if (fs::is_symlink(status)) {
            auto target = fs::read_symlink(full, ec);
            if (ec)
                return fail(fmt::format("cannot read {}: {}", full.string(), ec.message()));
            content += fmt::format("l {} {}\n", field(target.native()), field(name.native()));
        } else if (fs::is_directory(status)) {
            content += fmt::format("d {}\n", field(name.native()));
        } else if (fs::is_regular_file(status)) {
            auto line = file_line(full, name.native());
            if (!line)
                return line;
            content += *line;
        } else {
            // A socket, FIFO or device anywhere in the bundle makes it impossible to sign or
            // verify.
            return fail(fmt::format("{} is not a file, directory or link", full.string()));
        }
    }
    return content;
}

util::Result<std::string> read_whole(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return fail(fmt::format("no signature at {}", file.string()));
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return data;
}

}  // namespace

// When the status cannot be read, for example for a missing path, the result is not a directory,
// so the ".sig" form is used; a link to a directory also gets ".sig".
fs::path signature_path(const fs::path& path) {
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path, ec)))
        return path / bundle_signature_name;
    fs::path sig = path;
    sig += ".sig";
    return sig;
}

util::Result<std::string> signed_content(const fs::path& path) {
    std::error_code ec;
    auto status = fs::symlink_status(path, ec);
    if (ec)
        return fail(fmt::format("cannot read {}: {}", path.string(), ec.message()));
    if (fs::is_directory(status))
        return bundle_content(path);
    if (fs::is_regular_file(status)) {
        auto line = file_line(path, "");
        if (!line)
            return line;
        // The header keeps a lone file's text from ever equalling a bundle's text.
        return "file\n" + *line;
    }
    return fail(fmt::format("{} is neither a file nor a bundle", path.string()));
}

util::Result<void> verify_signature(const fs::path& path, const PublicKey& key) {
    auto signature = read_whole(signature_path(path));
    if (!signature)
        return fail(signature.error());
    if (signature->size() != signature_size)
        return fail(fmt::format("malformed signature at {}", signature_path(path).string()));
    auto content = signed_content(path);
    if (!content)
        return fail(content.error());
    // The key is taken as the raw 32 bytes, not in PEM or DER form.
    Pkey pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    MdCtx ctx(EVP_MD_CTX_new());
    if (!pkey || !ctx ||
        EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return fail("Ed25519 is not available");
    const int verdict = EVP_DigestVerify(
        ctx.get(), reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
        reinterpret_cast<const unsigned char*>(content->data()), content->size());
    if (verdict != 1)
        return fail("the signature does not match the release key");
    return {};
}

util::Result<void> sign_path(const fs::path& path, std::string_view private_key_pem) {
    Bio bio(BIO_new_mem_buf(private_key_pem.data(), static_cast<int>(private_key_pem.size())));
    Pkey pkey(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // Any other key type is refused, so a signature always fits the fixed 64-byte buffer below.
    if (!pkey || EVP_PKEY_get_base_id(pkey.get()) != EVP_PKEY_ED25519)
        return fail("not an Ed25519 private key");
    auto content = signed_content(path);
    if (!content)
        return fail(content.error());
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
        return fail("Ed25519 is not available");
    unsigned char signature[signature_size];
    std::size_t length = sizeof signature;
    if (EVP_DigestSign(ctx.get(), signature, &length,
                       reinterpret_cast<const unsigned char*>(content->data()),
                       content->size()) != 1) {
        return fail("signing failed");
    }
    // Truncating replaces an earlier signature; for a bundle this file sits inside it but is
    // skipped by bundle_content, so writing it does not change what was signed.
    std::ofstream out(signature_path(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(signature), static_cast<std::streamsize>(length));
    if (!out)
        return fail(fmt::format("cannot write {}", signature_path(path).string()));
    return {};
}

}  // namespace telmor::updater
