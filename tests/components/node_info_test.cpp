/*
 * Checks how node entries from JSON become NodeInfo values and how the helpers turn a node into
 * display text. parse_node demands a text id and name and lets every other key fall back to its
 * default. probe_url and latency_text combine a node with a relay address or with probe results.
 */
#include "components/node_switcher/node_info.hpp"

#include <gtest/gtest.h>

#include "components/node_switcher/probe.hpp"

namespace telmor::components {
namespace {

// Sets only id and name, so comparing a parsed node against it proves that every other field kept
// its default.
NodeInfo node_named(std::string id, std::string name) {
    NodeInfo node;
    node.id = std::move(id);
    node.name = std::move(name);
    return node;
}

TEST(NodeInfo, EntriesWithoutTextIdOrNameAreSkipped) {
    EXPECT_FALSE(parse_node(Json::parse(R"({"id":"n1"})")));
    EXPECT_FALSE(parse_node(Json::parse(R"({"name":"box"})")));
    // A number id fails just as a missing one does, and an array holding the same strings is not
    // an entry.
    EXPECT_FALSE(parse_node(Json::parse(R"({"id":1,"name":"box"})")));
    EXPECT_FALSE(parse_node(Json::parse(R"(["n1","box"])")));
}

TEST(NodeInfo, OtherKeysTakeTheirDefaultsWhenMissingOrMistyped) {
    auto node = parse_node(Json::parse(
        R"({"id":"n1","name":"box","status":5,"endpoint":null,"api_key":1,"latency_ms":2.5,
            "telmor_version":false,"os":["linux"],"arch":{}})"));
    ASSERT_TRUE(node);
    EXPECT_EQ(*node, node_named("n1", "box"));
    // A non-text status falls back to offline.
    EXPECT_EQ(node->status, "offline");

    auto full = parse_node(Json::parse(
        R"({"id":"n2","name":"gpu","status":"online","endpoint":"http://h:1","api_key":"k",
            "latency_ms":-4,"telmor_version":"1.2.3","os":"linux","arch":"x86_64"})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->latency_ms, -4);
    EXPECT_EQ(full->api_key, "k");
    EXPECT_EQ(full->endpoint, "http://h:1");

    // The largest unsigned 64-bit value does not fit, so latency_ms tests false.
    auto huge =
        parse_node(Json::parse(R"({"id":"n","name":"n","latency_ms":18446744073709551615})"));
    ASSERT_TRUE(huge);
    EXPECT_FALSE(huge->latency_ms);
}

TEST(NodeInfo, SystemTextsMapKnownNamesExactly) {
    EXPECT_EQ(pretty_os_arch("macos", "aarch64"), "macOS ARM64");
    EXPECT_EQ(pretty_os_arch("windows", "x86_64"), "Windows x64");
    EXPECT_EQ(pretty_os_arch("linux", "x86"), "Linux x86");
    // Names are mapped only on an exact lowercase match, and anything else passes through
    // unchanged. The space is kept even when arch is empty.
    EXPECT_EQ(pretty_os_arch("linux", ""), "Linux ");
    EXPECT_EQ(pretty_os_arch("Linux", "AARCH64"), "Linux AARCH64");
    EXPECT_EQ(pretty_os_arch("freebsd", "riscv64"), "freebsd riscv64");

    auto node = node_named("n", "n");
    EXPECT_EQ(node_system_text(node), "");
    node.os = "linux";
    // Unlike pretty_os_arch, a missing arch adds no trailing space.
    EXPECT_EQ(node_system_text(node), "Linux");
    node.arch = "aarch64";
    EXPECT_EQ(node_system_text(node), "Linux ARM64");
}

TEST(NodeInfo, StatusDotsAreCaseSensitive) {
    EXPECT_EQ(node_status_dot_class("online"), "status-dot green");
    EXPECT_EQ(node_status_dot_class("offline"), "status-dot red");
    EXPECT_EQ(node_status_dot_class("degraded"), "status-dot yellow");
    EXPECT_EQ(node_status_dot_class("ONLINE"), "status-dot grey");
    EXPECT_EQ(node_status_dot_class(""), "status-dot grey");
}

TEST(Probe, UrlGoesThroughTheRelayWhileItsAddressIsKnown) {
    auto node = node_named("n1", "box");
    node.endpoint = "http://box:7000/";
    // With a relay, the relay's trailing slashes are trimmed and the path goes through
    // /proxy/<id>/health.
    EXPECT_EQ(probe_url(node, std::string("http://relay:4100///")),
              "http://relay:4100/proxy/n1/health");
    // Without a relay, the endpoint is used as given, so its own slash doubles. An empty endpoint
    // gives no URL.
    EXPECT_EQ(probe_url(node, std::nullopt), "http://box:7000//health");
    node.endpoint.clear();
    EXPECT_EQ(probe_url(node, std::nullopt), std::nullopt);
}

TEST(Probe, LatencyTextPrefersTheProbeOverTheReportedFigure) {
    auto node = node_named("n1", "box");
    EXPECT_EQ(latency_text(node, {}), "—");
    node.latency_ms = 42;
    EXPECT_EQ(latency_text(node, {}), "42ms");
    // A probe entry under this node's id overrides the reported latency, while an entry under
    // another id is ignored.
    EXPECT_EQ(latency_text(node, {{"n1", Pending{}}}), "…");
    EXPECT_EQ(latency_text(node, {{"n1", Unreachable{}}}), "✖");
    EXPECT_EQ(latency_text(node, {{"n1", Reachable{7}}}), "7ms");
    EXPECT_EQ(latency_text(node, {{"other", Reachable{7}}}), "42ms");
}

}  // namespace
}  // namespace telmor::components
