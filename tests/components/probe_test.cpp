// The node probe against raw servers: what counts as reachable, and that the latency ends with
// the answer's head (the body is not waited for).
#include <gtest/gtest.h>

#include "components/node_switcher/probe.hpp"
#include "support/raw_server.hpp"
#include "ui/root.hpp"
#include "ui/testing/test_ui.hpp"

namespace telmor::components {
namespace {

using test::RawReply;

TEST(ProbeNodes, ReachableOnceTheHeadOfASuccessArrives) {
    struct Case {
        const char* name;
        RawReply reply;
        bool reachable;
    };
    const Case cases[] = {
        {"whole answer", test::http_reply(200, R"({"status":"ok"})"), true},
        // The body never comes: the head alone decides.
        {"head, body held back",
         {"HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{", RawReply::Mode::Answer},
         true},
        {"404", test::http_reply(404, "no"), false},
        {"closed", test::close_reply(), false},
        {"no answer", test::hang_reply(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = test::RawHttpServer::on_tcp([&](const std::string&) { return c.reply; });
        ui::testing::TestUi ui;
        ui::Root root;
        auto results = root.signal(ProbeResults{});
        NodeInfo node;
        node.id = "n1";
        node.name = "box";
        node.endpoint = server->url();
        NodeInfo nowhere;
        nowhere.id = "n2";
        nowhere.name = "no address";
        auto task = rt::spawn(ui.loop().executor(),
                              probe_nodes({node, nowhere}, std::nullopt, std::string("acct"),
                                          results, ProbeOptions{std::chrono::milliseconds(1000)}));
        auto settled = [&] {
            const auto& r = results.peek();
            auto it = r.find("n2");
            return it != r.end() && !std::holds_alternative<Pending>(it->second);
        };
        ASSERT_TRUE(ui.run_until(settled, std::chrono::seconds(10)));
        const auto& r = results.peek();
        EXPECT_EQ(std::holds_alternative<Reachable>(r.at("n1")), c.reachable);
        EXPECT_EQ(r.at("n2"), ProbeResult(Unreachable{}));
        ASSERT_EQ(server->count(), 1u);  // none for the node without an address
        EXPECT_NE(server->arrivals()[0].bytes.find("Authorization: Bearer acct\r\n"),
                  std::string::npos);
    }
}

}  // namespace
}  // namespace telmor::components
