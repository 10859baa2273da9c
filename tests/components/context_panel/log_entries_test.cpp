// The service log view's values: what a row shows, the level and search filter, and the agent's
// own log merged with the client's events.
#include "components/context_panel/text/log_entries.hpp"

#include <gtest/gtest.h>

namespace telmor::components {
namespace {

// By the rows, ESC "[" with parameters and a final letter is removed whole. An ESC followed by
// anything else loses only the ESC, so "(B" stays. A final or unterminated sequence is cut to the
// end of the string, and UTF-8 bytes outside sequences are left alone.
TEST(StripAnsi, RemovesEscapeSequencesAndKeepsTheText) {
    const struct {
        const char* name;
        std::string in;
        std::string out;
    } cases[] = {
        {"colour sequence", "a\x1b[1;31mred\x1b[0m b", "ared b"},
        {"ESC ( B", "x\x1b(By", "x(By"},
        {"final ESC", "end\x1b", "end"},
        {"unterminated sequence", "keep\x1b[12;3", "keep"},
        {"ESC ESC [ m", "a\x1b\x1b[mb", "ab"},
        {"plain text", "plain ünïcode", "plain ünïcode"},
    };
    // Each row runs even after a failure, labelled with its name.
    for (const auto& c : cases)
        EXPECT_EQ(strip_ansi(c.in), c.out) << c.name;
}

// The LogLine rows list its members in order as time, level, level class, source, message, fields
// and target, each falling back to the empty or INFO value shown when its key is missing or
// unusable.
TEST(LogLine, ReadsEveryKeyWithItsDefault) {
    const struct {
        const char* name;
        Json entry;
        // Timestamps by the rows: a relative text wins outright. Otherwise the text after "T" is
        // cut at the fraction's dot, so "…T12:34:56.789Z" gives "12:34:56". Without a fraction the
        // "Z" stays, and without a "T" the time is empty.
        LogLine line;
    } cases[] = {
        {"empty entry", Json::object(), {"", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"not an object", Json::array(), {"", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"relative time wins",
         {{"timestamp_relative", "2m ago"}, {"timestamp", "2026-01-01T10:00:00.5Z"}},
         {"2m ago", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"fraction cut",
         {{"timestamp", "2026-01-01T12:34:56.789Z"}},
         {"12:34:56", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"no fraction keeps the zone",
         {{"timestamp", "2026-01-01T12:34:56Z"}},
         {"12:34:56Z", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"no T", {{"timestamp", "yesterday"}}, {"", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"levels by exact text",
         {{"level", "warn"}},
         {"", "warn", "ctx-log-level", "", "", "", ""}},
        {"error level", {{"level", "ERROR"}}, {"", "ERROR", "ctx-log-level error", "", "", "", ""}},
        {"target's last segment, message stripped",
         {{"target", "a::b::c"}, {"message", "\x1b[32mok\x1b[0m"}, {"source", "desktop"}},
         {"", "INFO", "ctx-log-level info", "desktop", "ok", "", "c"}},
        {"target ending in ::",
         {{"target", "a::"}},
         {"", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"target without ::",
         {{"target", "whole"}},
         {"", "INFO", "ctx-log-level info", "", "", "", "whole"}},
        {"fields sorted, texts quoted",
         {{"fields", {{"b", 2}, {"a", "x\"y"}}}},
         {"", "INFO", "ctx-log-level info", "", "", R"(a="x\"y" b=2)", ""}},
        {"fields as text show nothing",
         {{"fields", "a=1"}},
         {"", "INFO", "ctx-log-level info", "", "", "", ""}},
        {"non-text level counts as missing",
         {{"level", 3}},
         {"", "INFO", "ctx-log-level info", "", "", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(log_line(c.entry), c.line) << c.name;
}

// Levels compare exactly against the filter, a missing level counts as INFO, and the search is
// lower-cased and matched against message, target and source, but not the level.
TEST(LogFilter, KeepsByExactLevelAndLowerCasedSearch) {
    const std::vector<Json> entries = {
        {{"level", "ERROR"}, {"message", "Disk Full"}},
        {{"message", "started"}, {"target", "svc::Worker"}},
        {{"level", "info"}, {"message", "lower-case level"}},
        {{"level", "ERROR"}, {"message", "\x1b[31mred\x1b[0m"}, {"source", "desktop"}},
    };
    const struct {
        const char* name;
        LogFilter filter;
        // kept holds indices into entries, in their original order; a default LogFilter keeps all
        // four.
        std::vector<std::size_t> kept;
    } cases[] = {
        {"all", {}, {0, 1, 2, 3}},
        {"ERROR", {"ERROR", ""}, {0, 3}},
        {"INFO takes a missing level", {"INFO", ""}, {1}},
        {"a lower-case level passes only ALL", {"DEBUG", ""}, {}},
        {"search is case-insensitive", {"ALL", "DISK"}, {0}},
        {"search reads the target", {"ALL", "worker"}, {1}},
        {"search reads the source", {"ALL", "desk"}, {3}},
        {"the level alone is not searched", {"ALL", "error"}, {}},
        {"search sees the stored escape codes", {"ALL", "[31m"}, {3}},
        {"both tests", {"ERROR", "full"}, {0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(filter_logs(entries, c.filter), c.kept) << c.name;
}

// Entries are ordered by timestamp, newest first, regardless of which side they come from. At the
// equal "10:00:02" the agent's entry comes before the client's, and the agent's entry without a
// time goes last.
TEST(MergeOwnLogs, OrdersBothSourcesNewestFirstAndKeepsTwoHundred) {
    std::vector<Json> agent = {
        {{"timestamp", "2026-01-01T10:00:03Z"}, {"message", "agent 3"}},
        {{"timestamp", "2026-01-01T10:00:01Z"}, {"message", "agent 1"}},
        {{"message", "agent without time"}},
        {{"timestamp", "2026-01-01T10:00:02Z"}, {"message", "agent 2"}},
    };
    std::vector<Json> client = {
        {{"timestamp", "2026-01-01T10:00:02Z"}, {"message", "client 2"}, {"source", "desktop"}},
        {{"timestamp", "2026-01-01T10:00:04Z"}, {"message", "client 4"}, {"source", "desktop"}},
    };
    auto merged = merge_own_logs(agent, client);
    std::vector<std::string> messages;
    for (const auto& e : merged)
        messages.push_back(e["message"]);
    EXPECT_EQ(messages, (std::vector<std::string>{"client 4", "agent 3", "agent 2", "client 2",
                                                  "agent 1", "agent without time"}));

    // 300 agent entries at one time and 50 client entries a day later: the 50 newer ones take
    // positions 0 to 49, agent entries follow, and the whole is cut to own_log_shown.
    std::vector<Json> many(300, Json{{"timestamp", "2026-01-01T10:00:00Z"}});
    std::vector<Json> newest(50,
                             Json{{"timestamp", "2026-01-02T00:00:00Z"}, {"source", "desktop"}});
    auto cut = merge_own_logs(many, newest);
    ASSERT_EQ(cut.size(), own_log_shown);
    EXPECT_EQ(cut.front()["source"], "desktop");
    EXPECT_EQ(cut[49]["source"], "desktop");
    EXPECT_FALSE(cut[50].contains("source"));
}

// Only a JSON object holding an array under "logs" yields entries. The array's elements are kept
// whatever their type, so the number 3 counts as the second entry.
TEST(LogsOf, TakesOnlyAnArrayUnderLogs) {
    EXPECT_TRUE(logs_of(std::nullopt).empty());
    EXPECT_TRUE(logs_of(Json{{"logs", "x"}}).empty());
    EXPECT_TRUE(logs_of(Json::array({1})).empty());
    EXPECT_EQ(logs_of(Json{{"logs", {{{"message", "a"}}, 3}}}).size(), 2u);
    // The agent's own name passes as it is; any other service name gets the "service:" prefix.
    EXPECT_EQ(log_source_for("telmor"), "telmor");
    EXPECT_EQ(log_source_for("web"), "service:web");
}

}  // namespace
}  // namespace telmor::components
