#pragma once

#include <memory>
#include <string>

namespace telmor::test {

// A certificate and its private key, both PEM.
struct PemIdentity {
    std::string certificate;
    std::string key;
};

// Certificates made in memory for one test run: a certificate authority, leaves it signs, and
// self-signed ones. Times are seconds from now.
class TestCertificates {
  public:
    TestCertificates();
    ~TestCertificates();
    TestCertificates(const TestCertificates&) = delete;
    TestCertificates& operator=(const TestCertificates&) = delete;

    // The authority's certificate, for a trust store.
    const std::string& authority_pem() const;

    // A server certificate for `dns_name`, valid in [valid_from, valid_to].
    PemIdentity signed_leaf(const std::string& dns_name, long valid_from = -3600,
                            long valid_to = 86400) const;
    PemIdentity self_signed_leaf(const std::string& dns_name) const;

    struct Authority;

  private:
    std::unique_ptr<Authority> authority_;
};

}  // namespace telmor::test
