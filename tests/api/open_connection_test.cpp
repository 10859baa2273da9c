// TLS as the client opens it, for each of the three that connect to a remote host (HTTP, the
// chat WebSocket and the release download), against a server whose certificate the test makes.
#include "api/open_connection.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "api/tls.hpp"
#include "api/transport_http.hpp"
#include "api/ws_connection.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "test_certificates.hpp"
#include "tls_test_server.hpp"
#include "updater/download.hpp"

namespace telmor::api {
namespace {

using std::chrono::milliseconds;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// What one attempt came to: the caller's whole exchange succeeded, or its error text.
struct Attempt {
    // True only when the whole exchange matched what the test server sends: an HTTP 200 with body
    // "ok", an opened WebSocket, or a downloaded file holding "ok".
    bool opened = false;
    std::string error;
};

// One of the client's connections to a remote host, driven the way the program drives it.
struct Caller {
    // Used in the generated test names and by PrintTo.
    const char* name;
    // Takes the loop, the temp dir (only the download writes there), the "host:port" origin and
    // the caller's own timeout.
    std::function<Attempt(rt::TestUiLoop& loop, const test::TempDir& dir, const std::string& origin,
                          milliseconds bound)>
        attempt;
    // What the caller's failures begin with, and how it says that the peer was too slow.
    std::function<std::string(const std::string& origin)> prefix;
    // Appended to prefix: in the timeout case the whole error text must equal prefix plus late.
    std::function<std::string(milliseconds bound)> late;
};

Attempt over_http(rt::TestUiLoop& loop, const test::TempDir&, const std::string& origin,
                  milliseconds bound) {
    HttpClient client;
    HttpRequest request;
    request.url = "https://" + origin + "/";
    request.timeout = bound;
    // The outer limit is 30 s past the caller's own bound, so a stalled attempt is ended by the
    // caller's timeout rather than by the harness.
    auto outcome = *test::run_task(loop, client.send(request), bound + std::chrono::seconds(30));
    if (auto* response = std::get_if<HttpResponse>(&outcome)) {
        if (response->status == 200 && response->body == "ok")
            return {true, {}};
        return {false, fmt::format("answered {} {}", response->status, response->body)};
    }
    const auto& failure = std::get<HttpFailure>(outcome);
    // Tagging later failures keeps a post-connect error from equalling the bare timeout text the
    // timeout case expects.
    if (failure.stage != HttpStage::Connect)
        return {false, "failed after connecting: " + failure.text};
    return {false, failure.text};
}

Attempt over_websocket(rt::TestUiLoop& loop, const test::TempDir&, const std::string& origin,
                       milliseconds bound) {
    // Built from the same client context function the download uses below, with the bound as its
    // connect timeout.
    WsConnectOptions options{bound, make_tls_client_context()};
    auto connection = *test::run_task(loop, connect("wss://" + origin + "/api/ws", options),
                                      bound + std::chrono::seconds(30));
    if (!connection.ok())
        return {false, connection.error()};
    return {true, {}};
}

Attempt as_download(rt::TestUiLoop& loop, const test::TempDir& dir, const std::string& origin,
                    milliseconds bound) {
    updater::DownloadOptions options;
    options.idle_timeout = bound;
    options.tls = make_tls_client_context();
    const std::string dest = dir.path() + "/release";
    auto bytes = *test::run_task(
        loop, updater::download_file("https://" + origin + "/release", dest, options),
        bound + std::chrono::seconds(30));
    if (!bytes.ok())
        return {false, bytes.error()};
    std::ifstream in(dest);
    const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The server's body "ok" is 2 bytes, so both the reported count and the file contents must
    // match.
    if (*bytes != 2 || body != "ok")
        return {false, "wrote " + body};
    return {true, {}};
}

// Http's prefix is empty, so its refusals are matched only by the OpenSSL text, and its timeout
// must read exactly "operation timed out".
const Caller callers[] = {
    {"Http", over_http, [](const std::string&) { return std::string(); },
     [](milliseconds) { return std::string("operation timed out"); }},
    {"WebSocket", over_websocket,
     [](const std::string&) { return std::string("WebSocket connect failed: "); },
     [](milliseconds bound) { return fmt::format("no answer within {} ms", bound.count()); }},
    {"Download", as_download,
     [](const std::string& origin) {
         return fmt::format("Download failed for https://{}/release: ", origin);
     },
     [](milliseconds bound) { return fmt::format("no progress for {} ms", bound.count()); }},
};

enum class Expect { Opens, Refused, TimesOut };

struct Case {
    const char* name;
    std::function<test::TlsTestServer::Options(const test::TestCertificates&)> server;
    const char* host;  // what the client connects to
    Expect expect;
};

// 86400 seconds; the expired case below is valid from 2 days ago to 1 day ago.
constexpr long day = 24 * 3600;

// Fills Options positionally in declared order: identity, required server name, stall.
test::TlsTestServer::Options serving(test::PemIdentity identity,
                                     std::optional<std::string> required_server_name = {},
                                     bool stall = false) {
    return {std::move(identity), std::move(required_server_name), stall};
}

const Case cases[] = {
    {"TrustedCertificateForTheHost",
     [](const test::TestCertificates& c) { return serving(c.signed_leaf("localhost")); },
     "localhost", Expect::Opens},
    // The client names the host it wants (SNI), as servers of several names need.
    {"ServerThatRefusesHandshakesWithoutItsName",
     [](const test::TestCertificates& c) {
         // The certificate is trusted, so this row opens only if the client sends "localhost" as
         // its server name.
         return serving(c.signed_leaf("localhost"), "localhost");
     },
     "localhost", Expect::Opens},
    {"TrustedCertificateForAnotherHost",
     [](const test::TestCertificates& c) { return serving(c.signed_leaf("other.test")); },
     "localhost", Expect::Refused},
    {"AddressTheCertificateDoesNotName",
     [](const test::TestCertificates& c) { return serving(c.signed_leaf("localhost")); },
     "127.0.0.1", Expect::Refused},
    {"ExpiredCertificate",
     [](const test::TestCertificates& c) {
         // Not after one day ago, so verification fails on the dates even though the chain is
         // trusted.
         return serving(c.signed_leaf("localhost", -2 * day, -day));
     },
     "localhost", Expect::Refused},
    {"SelfSignedCertificate",
     [](const test::TestCertificates& c) { return serving(c.self_signed_leaf("localhost")); },
     "localhost", Expect::Refused},
    {"ServerThatNeverAnswersTheHandshake",
     [](const test::TestCertificates& c) { return serving(c.signed_leaf("localhost"), {}, true); },
     "localhost", Expect::TimesOut},
};

// Failures name the case and the caller rather than dump their bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}
void PrintTo(const Caller& c, std::ostream* out) {
    *out << c.name;
}

// Parameters are a (Case, Caller) pair; Combine below runs every case against every caller.
class OpenConnectionTest : public ::testing::TestWithParam<std::tuple<Case, Caller>> {};

TEST_P(OpenConnectionTest, ChecksTheCertificateAndTheHostName) {
    const auto& [row, caller] = GetParam();
    test::TempDir dir;
    test::TestCertificates certificates;
    // The trust store is the system's as the program loads it: here, only the test authority.
    test::ScopedEnv trust("SSL_CERT_FILE",
                          dir.write_file("authority.pem", certificates.authority_pem()));
    // Points at a path nothing in this test writes, so no certificate directory adds trust beyond
    // the authority file.
    test::ScopedEnv no_trust_dir("SSL_CERT_DIR", dir.path() + "/none");
    // Started after the environment is set, with a certificate from this test's own authority.
    test::TlsTestServer server(row.server(certificates));
    const std::string origin = fmt::format("{}:{}", row.host, server.port());
    // Short where the server is meant to stall; never reached otherwise.
    const milliseconds bound =
        row.expect == Expect::TimesOut ? milliseconds(300) : milliseconds(60'000);

    rt::TestUiLoop loop;
    // Runs the caller's whole exchange to completion on the loop before any expectation is
    // checked.
    const Attempt attempt = caller.attempt(loop, dir, origin, bound);
    switch (row.expect) {
        case Expect::Opens:
            EXPECT_TRUE(attempt.opened) << attempt.error;
            break;
        case Expect::Refused:
            EXPECT_FALSE(attempt.opened);
            // The caller's prefix comes first, then OpenSSL's verification text somewhere after
            // it.
            EXPECT_THAT(attempt.error, StartsWith(caller.prefix(origin)));
            EXPECT_THAT(attempt.error, HasSubstr("certificate verify failed"));
            break;
        case Expect::TimesOut:
            EXPECT_FALSE(attempt.opened);
            // Exact text, for example "WebSocket connect failed: no answer within 300 ms" when the
            // bound is 300 ms.
            EXPECT_EQ(attempt.error, caller.prefix(origin) + caller.late(bound));
            break;
    }
}

// 7 cases times 3 callers give 21 tests; the empty first argument leaves the suite without an
// instantiation prefix.
INSTANTIATE_TEST_SUITE_P(, OpenConnectionTest,
                         ::testing::Combine(::testing::ValuesIn(cases),
                                            ::testing::ValuesIn(callers)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Caller>>& param) {
                             // Names each test like "ExpiredCertificate_Download".
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name;
                         });

}  // namespace
}  // namespace telmor::api
