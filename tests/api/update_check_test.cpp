/*
 * Tests check_update against a loopback HTTP server that runs on its own thread, with each check
 * run as a coroutine on a test UI loop. ReleaseServer records the first line of every request. It
 * answers with whatever canned reply is set at the moment the request headers arrive; with no
 * reply set it holds the connection open, so only the time limit can end the check. The fixture
 * reads the outcome from a log layer that keeps only events from the update target. Tests assert
 * on warning texts and on fields of named events. The cases cover found releases, an equal
 * version, bad statuses, bad bodies, silence, bad URLs, an oversized manifest and a channel
 * mismatch.
 */
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <mutex>
#include <thread>

#include "api/update.hpp"
#include "base/log/logger.hpp"
#include "base/runtime/test_ui_loop.hpp"

namespace telmor::api {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A release server of the test's own: answers every request with one canned reply, or never.
class ReleaseServer {
  public:
    // Binding to port 0 lets the OS choose a free port, which base_url reads back. The first
    // accept must be queued before run() starts, because io_context::run returns at once when it
    // has no pending work.
    ReleaseServer() : acceptor_(context_, {asio::ip::make_address("127.0.0.1"), 0}) {
        accept();
        thread_ = std::thread([this] { context_.run(); });
    }
    ~ReleaseServer() {
        // The re-armed accept keeps run() busy forever, so the context must be stopped before the
        // join can return.
        context_.stop();
        thread_.join();
    }
    // The reply is guarded because answer reads it on the server thread; a new reply applies to
    // the next request whose headers arrive.
    void reply(std::string raw) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(raw);
    }
    std::string base_url() const {
        return "http://127.0.0.1:" + std::to_string(acceptor_.local_endpoint().port());
    }
    std::vector<std::string> request_lines() {
        std::lock_guard lock(mutex_);
        return request_lines_;
    }

  private:
    // Each accepted connection queues the next accept, so several sequential checks in one test
    // are all served. An accept error, such as one raised while stopping, ends the chain.
    void accept() {
        acceptor_.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
            if (ec)
                return;
            // The shared_ptr is captured by the read and write handlers, which keeps the socket
            // and buffer alive until the last handler has run.
            auto connection = std::make_shared<Connection>(std::move(socket));
            // Only the headers are awaited; a GET carries no body, so reaching the blank line
            // means the request is complete.
            asio::async_read_until(connection->socket, connection->buffer, "\r\n\r\n",
                                   [this, connection](boost::system::error_code read_ec, size_t) {
                                       if (!read_ec)
                                           answer(connection);
                                   });
            accept();
        });
    }
    struct Connection {
        explicit Connection(tcp::socket s) : socket(std::move(s)) {}
        tcp::socket socket;
        asio::streambuf buffer;
        std::string out;
    };
    void answer(std::shared_ptr<Connection> connection) {
        std::istream in(&connection->buffer);
        std::string line;
        // Only the request line is read from the buffer; for example, "GET /nightly/latest.json
        // HTTP/1.1\r" is stored without its trailing "\r".
        std::getline(in, line);
        std::lock_guard lock(mutex_);
        request_lines_.push_back(line.substr(0, line.find('\r')));
        if (!reply_) {
            // Holding the connection keeps the socket open, so the client sees neither a reply nor
            // an end of stream.
            held_.push_back(connection);  // never answered, kept open
            return;
        }
        // The reply is copied into the connection because asio::buffer does not copy, and the
        // bytes must outlive the asynchronous write.
        connection->out = *reply_;
        asio::async_write(connection->socket, asio::buffer(connection->out),
                          [connection](boost::system::error_code, size_t) {
                              boost::system::error_code ignored;
                              // Shutting down after the write gives the client an end of stream as
                              // well as the Connection: close header; errors are ignored because
                              // the test only inspects what the client reports.
                              connection->socket.shutdown(tcp::socket::shutdown_both, ignored);
                          });
    }

    asio::io_context context_;
    tcp::acceptor acceptor_;
    std::thread thread_;
    std::mutex mutex_;
    std::optional<std::string> reply_;
    std::vector<std::string> request_lines_;
    std::vector<std::shared_ptr<Connection>> held_;
};

// Content-Length counts the body's bytes; for example, the body "missing" gives Content-Length: 7.
std::string http_reply(const std::string& status_line, const std::string& body) {
    return "HTTP/1.1 " + status_line +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

// The extra text is spliced in just before the closing brace, so it must begin with a comma, as in
// `,"notes":"x"`. The manifest names channel nightly and has only the desktop asset.
std::string manifest(const std::string& version, const std::string& extra = "") {
    return R"({"version":")" + version +
           R"(","commit":"c0ffee0123","commit_short":"c0ffee0","channel":"nightly","published":"2026-01-05",)"
           R"("assets":{"desktop-macos-arm64":"http://r/d.tgz"})" +
           extra + "}";
}

struct Logged {
    log::Level level;
    std::string message;
    std::vector<log::Field> fields;
};

class CaptureLayer : public log::Layer {
  public:
    void on_event(const log::Event& event) override {
        if (event.target != "telmor::api::update")
            return;
        std::lock_guard lock(mutex_);
        events_.push_back({event.level, event.message, event.fields});
    }
    std::vector<Logged> events() {
        std::lock_guard lock(mutex_);
        return events_;
    }

  private:
    std::mutex mutex_;
    std::vector<Logged> events_;
};

constexpr const char* ours = "0.1.0-nightly.aaaaaaa";

class UpdateCheck : public testing::Test {
  protected:
    // The capture member is initialised before this body runs, and removing the layer in the
    // destructor keeps each test's events to its own checks.
    UpdateCheck() { log::add_layer(capture); }
    ~UpdateCheck() override { log::remove_layer(capture); }

    // The outer optional of result means "finished" and the inner one means "an update was
    // offered". If the loop gives up after 30 s, the expectation fails and the function returns no
    // update. The task handle stays in scope until the wait is over.
    std::optional<UpdateInfo> check(std::string base_url, std::chrono::milliseconds limit = 10s) {
        std::optional<std::optional<UpdateInfo>> result;
        UpdateCheckOptions options{std::move(base_url), "nightly", ours, limit};
        auto task = rt::spawn(loop.executor(), [&result, options]() -> rt::Task<void> {
            result = co_await check_update(options);
        });
        EXPECT_TRUE(loop.run_until([&] { return result.has_value(); }, 30s))
            << "the check did not finish";
        return result.value_or(std::nullopt);
    }
    std::vector<std::string> warnings() {
        // Warnings build up over the whole test in logged order, which is why looping tests
        // compare the count before and after each check.
        std::vector<std::string> out;
        for (auto& e : capture->events()) {
            if (e.level == log::Level::Warn)
                out.push_back(e.message);
        }
        return out;
    }
    // Only the first event with this message is returned, so in looping tests its fields come from
    // the first check.
    std::optional<Logged> event(const std::string& message) {
        for (auto& e : capture->events()) {
            if (e.message == message)
                return e;
        }
        return std::nullopt;
    }
    static std::string field(const Logged& e, const std::string& name) {
        for (auto& f : e.fields) {
            if (f.name == name)
                return f.value;
        }
        // A missing field returns a marker that no real value matches, so an EXPECT_EQ on it fails
        // and prints something readable.
        return "<absent>";
    }

    rt::TestUiLoop loop;
    ReleaseServer server;
    std::shared_ptr<CaptureLayer> capture = std::make_shared<CaptureLayer>();
};

TEST_F(UpdateCheck, FindsAReleaseWithAnotherVersion) {
    // Newer or older: any other version counts; unknown members are ignored.
    for (const char* version : {"0.2.0-nightly.bbbbbbb", "0.0.9-nightly.bbbbbbb"}) {
        server.reply(http_reply("200 OK", manifest(version, R"(,"notes":"x")")));
        auto info = check(server.base_url());
        ASSERT_TRUE(info) << version;
        EXPECT_EQ(info->version, version);
        EXPECT_EQ(info->commit_short, "c0ffee0");
        EXPECT_EQ(info->assets.desktop_macos_arm64, "http://r/d.tgz");
        EXPECT_EQ(info->assets.server_macos_arm64, std::nullopt);
    }
    // One GET per check, with the path formed as /<channel>/latest.json.
    EXPECT_EQ(server.request_lines(),
              (std::vector<std::string>{"GET /nightly/latest.json HTTP/1.1",
                                        "GET /nightly/latest.json HTTP/1.1"}));
    auto started = event("Update check starting");
    ASSERT_TRUE(started);
    EXPECT_EQ(field(*started, "caller_version"), ours);
    EXPECT_EQ(field(*started, "channel"), "nightly");
    EXPECT_EQ(field(*started, "url"), server.base_url() + "/nightly/latest.json");
    auto result = event("Update check result");
    ASSERT_TRUE(result);
    EXPECT_EQ(field(*result, "current"), ours);
    // The remote field holds the first iteration's version, because event() returns the earliest
    // match.
    EXPECT_EQ(field(*result, "remote"), "0.2.0-nightly.bbbbbbb");
    EXPECT_EQ(field(*result, "commit"), "c0ffee0");
    EXPECT_TRUE(warnings().empty());
}

TEST_F(UpdateCheck, SameVersionIsNoUpdate) {
    server.reply(http_reply("200 OK", manifest(ours)));
    EXPECT_FALSE(check(server.base_url()));
    EXPECT_TRUE(event("Update check result"));
    EXPECT_TRUE(warnings().empty());
}

TEST_F(UpdateCheck, FailuresYieldNothingWithAWarning) {
    struct Case {
        const char* name;
        std::string reply;
        std::string warning_prefix;
    };
    // The 503 case carries a valid manifest, so it shows the status is judged before the body. The
    // 204 case has no body at all, which surfaces as a parse error.
    const Case cases[] = {
        {"not found", http_reply("404 Not Found", "missing"),
         "Update check: non-200 from releases CDN"},
        {"server error", http_reply("503 Service Unavailable", manifest("9.9.9")),
         "Update check: non-200 from releases CDN"},
        {"no content", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n",
         "Update check parse error: "},
        {"malformed manifest", http_reply("200 OK", "{\"version\": "),
         "Update check parse error: "},
        {"manifest without assets",
         http_reply("200 OK", R"({"version":"v","commit":"c","commit_short":"s",)"
                              R"("channel":"n","published":"p"})"),
         "Update check parse error: missing field `assets`"},
        {"not HTTP", "garbage\r\n\r\n", "Update check HTTP error: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.reply);
        auto before = warnings().size();
        EXPECT_FALSE(check(server.base_url()));
        auto now = warnings();
        // Each failing check must add exactly one warning, and that warning must name the real
        // cause rather than the time limit.
        ASSERT_EQ(now.size(), before + 1);
        EXPECT_TRUE(now.back().starts_with(c.warning_prefix)) << now.back();
        EXPECT_EQ(now.back().find("timed out"), std::string::npos) << now.back();
    }
    auto non_200 = event("Update check: non-200 from releases CDN");
    ASSERT_TRUE(non_200);
    // The first non-200 event comes from the 404 case, and its status field keeps the reason
    // phrase.
    EXPECT_EQ(field(*non_200, "status"), "404 Not Found");
}

TEST_F(UpdateCheck, AServerThatNeverAnswersIsGivenUpOn) {
    // No reply set: the server reads the request and keeps the connection open.
    EXPECT_FALSE(check(server.base_url(), 200ms));
    auto w = warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_TRUE(w[0].starts_with("Update check HTTP error: ")) << w[0];
    EXPECT_NE(w[0].find("timed out"), std::string::npos) << w[0];
}

TEST_F(UpdateCheck, UnreachableOrInvalidUrl) {
    // A port nobody listens on: a listener opened and closed again.
    std::string closed_url;
    {
        // The acceptor closes when this block ends, so the port has no listener and connecting to
        // it fails at once instead of waiting.
        asio::io_context context;
        tcp::acceptor acceptor(context, {asio::ip::make_address("127.0.0.1"), 0});
        closed_url = "http://127.0.0.1:" + std::to_string(acceptor.local_endpoint().port());
    }
    for (const std::string& url :
         {closed_url, std::string("not a url"), std::string("ftp://host")}) {
        SCOPED_TRACE(url);
        auto before = warnings().size();
        EXPECT_FALSE(check(url));
        auto now = warnings();
        ASSERT_EQ(now.size(), before + 1);
        EXPECT_TRUE(now.back().starts_with("Update check HTTP error: ")) << now.back();
        // The real cause, not the time limit running out.
        EXPECT_EQ(now.back().find("timed out"), std::string::npos) << now.back();
    }
}

TEST_F(UpdateCheck, AManifestOverOneMebibyteIsNotRead) {
    // The padding alone is 1 << 20 = 1,048,576 bytes, so the body exceeds one mebibyte. That is
    // reported as an HTTP error rather than a parse error.
    const std::string pad(1u << 20, 'x');
    server.reply(
        http_reply("200 OK", manifest("0.2.0-nightly.bbbbbbb", R"(,"pad":")" + pad + "\"")));
    EXPECT_FALSE(check(server.base_url()));
    ASSERT_EQ(warnings().size(), 1u);
    // Calling rfind with position 0 can only match at the start, so comparing its result with 0 is
    // a prefix test.
    EXPECT_EQ(warnings()[0].rfind("Update check HTTP error: ", 0), 0u) << warnings()[0];

    const std::string fits(1000, 'x');
    server.reply(
        http_reply("200 OK", manifest("0.2.0-nightly.bbbbbbb", R"(,"pad":")" + fits + "\"")));
    // The same manifest with 1000 bytes of padding is accepted, which shows the earlier rejection
    // came from size alone.
    EXPECT_TRUE(check(server.base_url()));
}

TEST_F(UpdateCheck, AReleaseOfAnotherChannelIsNotOffered) {
    std::string body = manifest("0.2.0-nightly.bbbbbbb");
    // The 9 characters `"nightly"`, quotes included, first occur as the channel value, since the
    // version has no quote beside nightly. So only the channel becomes preview.
    body.replace(body.find("\"nightly\""), 9, "\"preview\"");
    server.reply(http_reply("200 OK", body));
    EXPECT_FALSE(check(server.base_url()));
    EXPECT_EQ(warnings(), std::vector<std::string>{"Update check: release of another channel"});
}

}  // namespace
}  // namespace telmor::api
