/*
 * Builds X.509 certificates in memory with OpenSSL for the TLS tests. One P-256 authority is made
 * when a TestCertificates is constructed, and each leaf for a DNS name is signed either by that
 * authority or by a fresh key of its own. Every leaf is returned as a PEM certificate and a PEM
 * private key. Each OpenSSL step goes through check, which turns a failure into a runtime_error
 * naming the step. Keys and certificates are held in unique_ptrs whose deleters are the OpenSSL
 * free functions.
 */
#include "test_certificates.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace telmor::test {

namespace {

// Deleters let unique_ptr release OpenSSL objects on every path, including when check throws
// halfway through building a certificate.
struct FreeKey {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct FreeCertificate {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct FreeBio {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
using Key = std::unique_ptr<EVP_PKEY, FreeKey>;
using Certificate = std::unique_ptr<X509, FreeCertificate>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("OpenSSL could not ") + what);
}

Key new_key() {
    // Each call makes a new P-256 key, so no two certificates share a key.
    Key key(EVP_EC_gen("P-256"));
    check(key != nullptr, "make a key");
    return key;
}

// The context names both issuer and subject, so extensions that refer to the issuer can be filled
// in. Passing null as the config database means values such as "DNS:localhost" must be given
// literally.
void add_extension(X509* certificate, X509* issuer, int nid, const char* value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    check(extension != nullptr, "make an extension");
    const bool added = X509_add_ext(certificate, extension, -1) == 1;
    // Freed before the check, so a failed add does not leak the extension.
    X509_EXTENSION_free(extension);
    check(added, "add an extension");
}

struct Signer {
    X509* certificate = nullptr;  // none: the certificate signs itself
    // Signs the certificate; when null, the subject's own key signs it.
    EVP_PKEY* key = nullptr;
};

Certificate make_certificate(const std::string& common_name, const std::string& alt_names,
                             EVP_PKEY* key, Signer signer, long valid_from, long valid_to,
                             bool authority) {
    // A process-wide counter, so certificates made in one run get distinct serials: the first
    // authority gets 1, and the first leaf after it gets 2.
    static long serial = 1;
    Certificate certificate(X509_new());
    check(certificate != nullptr, "make a certificate");
    X509* x = certificate.get();
    // Version value 2 is X.509 v3, which the extensions below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial++);
    // Both bounds are seconds from now: -3600 means an hour ago.
    X509_gmtime_adj(X509_getm_notBefore(x), valid_from);
    X509_gmtime_adj(X509_getm_notAfter(x), valid_to);
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(common_name.c_str()), -1, -1,
                               0);
    // With no signer certificate, the issuer name is the certificate's own subject, which makes it
    // self-issued.
    X509* issuer = signer.certificate ? signer.certificate : x;
    X509_set_issuer_name(x, X509_get_subject_name(issuer));
    // An authority is marked CA:TRUE, critical, and may sign certificates. A leaf is CA:FALSE, so
    // it cannot act as an issuer in a chain.
    add_extension(x, issuer, NID_basic_constraints, authority ? "critical,CA:TRUE" : "CA:FALSE");
    if (authority)
        add_extension(x, issuer, NID_key_usage, "critical,keyCertSign,cRLSign");
    // The authority is made with an empty list and so gets no subject alternative name; leaves
    // pass "DNS:" plus their host.
    if (!alt_names.empty())
        add_extension(x, issuer, NID_subject_alt_name, alt_names.c_str());
    // The signer's key signs when one is given; otherwise the certificate's own key does, with
    // SHA-256.
    check(X509_sign(x, signer.key ? signer.key : key, EVP_sha256()) > 0, "sign a certificate");
    return certificate;
}

std::string pem_of(X509* certificate) {
    std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_X509(bio.get(), certificate) == 1, "write a certificate");
    char* data = nullptr;
    // The data pointer points into the BIO's buffer, so it is copied into the string before the
    // BIO is freed at scope end.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(size)};
}

std::string pem_of(EVP_PKEY* key) {
    std::unique_ptr<BIO, FreeBio> bio(BIO_new(BIO_s_mem()));
    // The null cipher and password arguments write the key unencrypted, so the server can load it
    // without a passphrase.
    check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "write a key");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return {data, static_cast<std::size_t>(size)};
}

}  // namespace

// Members initialize in declaration order: the key first, then the certificate that uses it, then
// its PEM.
struct TestCertificates::Authority {
    Key key = new_key();
    Certificate certificate =
        make_certificate("Test Authority", "", key.get(), {}, -86400, 86400, true);
    std::string pem = pem_of(certificate.get());
};

// The authority is made once per instance, so every leaf from this instance chains to the same
// trust anchor.
TestCertificates::TestCertificates() : authority_(std::make_unique<Authority>()) {}

TestCertificates::~TestCertificates() = default;

const std::string& TestCertificates::authority_pem() const {
    return authority_->pem;
}

PemIdentity TestCertificates::signed_leaf(const std::string& dns_name, long valid_from,
                                          long valid_to) const {
    auto key = new_key();
    // The host name goes in both the common name and the subject alternative name, and the
    // authority's certificate and key sign it.
    auto leaf = make_certificate(dns_name, "DNS:" + dns_name, key.get(),
                                 {authority_->certificate.get(), authority_->key.get()}, valid_from,
                                 valid_to, false);
    return {pem_of(leaf.get()), pem_of(key.get())};
}

PemIdentity TestCertificates::self_signed_leaf(const std::string& dns_name) const {
    auto key = new_key();
    // Uses the same validity as a default signed leaf, so only the issuer differs from a trusted
    // one.
    auto leaf = make_certificate(dns_name, "DNS:" + dns_name, key.get(), {}, -3600, 86400, false);
    return {pem_of(leaf.get()), pem_of(key.get())};
}

}  // namespace telmor::test
