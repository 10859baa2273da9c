/*
 * Runs the startup helper program as a child with a temporary HOME and checks what its logging
 * leaves on the console and in telmor.db. It covers rows written at exit, level filtering from
 * TELMOR_LOG and running without a database. It also covers a first run where the folder appears
 * later, and the single panic row each kind of fatal end writes before the child dies of its
 * signal. The Startup fixture gives each test a fresh directory, while Child, query and count_rows
 * from test_support spawn the helper and read the results.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>
#include <regex>

#include "app/log_db/log_database.hpp"
#include "support/temp_dir.hpp"
#include "test_support.hpp"

namespace telmor::app {
namespace {

using namespace std::chrono_literals;
using testing_support::Child;
using testing_support::count_rows;
using testing_support::query;

// Upper bound for one child run. wait returns as soon as the child ends, so passing runs take far
// less.
constexpr auto child_limit = 60s;

class Startup : public testing::Test {
  protected:
    // Creates the folder the client waits for, so database tests need not make it. Tests about a
    // missing folder remove it again.
    void SetUp() override { std::filesystem::create_directories(home / ".telmor"); }

    // Always appends HOME, so a case that removes HOME must spawn Child directly. A child that
    // does not end in time records a failure and yields a default ChildResult.
    testing_support::ChildResult run(const std::string& mode, std::vector<std::string> env = {}) {
        env.push_back("HOME=" + home.string());
        Child child({STARTUP_HELPER, mode}, env, dir.path());
        EXPECT_TRUE(child.started());
        auto result = child.wait(child_limit);
        EXPECT_TRUE(result) << "the helper did not end";
        return result.value_or(testing_support::ChildResult{});
    }

    // Declared before home and db, whose initialisers read dir.path(). Members are built in
    // declaration order, so this one must stay first.
    test::TempDir dir;
    std::filesystem::path home = std::filesystem::path(dir.path()) / "home";
    std::string db = (home / ".telmor" / "telmor.db").string();
};

TEST_F(Startup, LogsToConsoleAndDatabaseAndWritesEverythingAtExit) {
    // Ending through std::exit (as the updater's relaunch does) or by returning from main.
    for (const char* mode : {"exit", "return"}) {
        SCOPED_TRACE(mode);
        // Removed for each mode, so the counts cover only that run.
        std::filesystem::remove(db);
        // The bare TELMOR_LOG removes any inherited value, so the fallback filter applies.
        auto result = run(mode, {"TELMOR_LOG", "NO_COLOR=1"});
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(WEXITSTATUS(result.status), 0);
        EXPECT_EQ(count_rows(db, "message = 'TELMOR Client starting' AND level = 'INFO'"), 1);
        // The helper ends right after its events: they were still in the writer's batch.
        EXPECT_EQ(count_rows(db, "message = 'helper event'"), 10);
        // The fallback filter passes info, not debug.
        EXPECT_EQ(count_rows(db, "message = 'helper debug event'"), 0);
        // Console lines go to standard output, in colour even with NO_COLOR set.
        EXPECT_NE(result.out.find("TELMOR Client starting"), std::string::npos);
        EXPECT_NE(result.out.find("\x1b["), std::string::npos);
        EXPECT_EQ(result.err.find("[desktop-log]"), std::string::npos) << result.err;
    }
}

TEST_F(Startup, LevelFilterFromTheEnvironment) {
    struct Case {
        const char* value;
        long debug_rows;
    };
    // An unparsable directive such as telmor=loud yields no debug row, just like warn.
    for (auto c : {Case{"TELMOR_LOG=debug", 1}, Case{"TELMOR_LOG=telmor=loud", 0},
                   Case{"TELMOR_LOG=warn", 0}}) {
        SCOPED_TRACE(c.value);
        std::filesystem::remove(db);
        auto result = run("exit", {c.value});
        ASSERT_TRUE(WIFEXITED(result.status));
        EXPECT_EQ(count_rows(db, "message = 'helper debug event'"), c.debug_rows);
    }
}

TEST_F(Startup, WithoutDatabaseTheConsoleStillWorks) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string err;
    };
    // Both cases start with no .telmor folder.
    std::filesystem::remove_all(home / ".telmor");
    const Case cases[] = {
        {"no home directory", {"HOME"}, ""},
        // Waited for (the agent makes it), and never made by the client itself.
        {"no .telmor directory", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Not run(), which always adds HOME and would undo the "no home directory" case. An empty
        // change list gets HOME here instead.
        std::vector<std::string> env = c.env;
        if (env.empty())
            env.push_back("HOME=" + home.string());
        Child child({STARTUP_HELPER, "exit"}, env, dir.path());
        auto result = child.wait(child_limit);
        ASSERT_TRUE(result);
        ASSERT_TRUE(WIFEXITED(result->status));
        EXPECT_EQ(WEXITSTATUS(result->status), 0);
        EXPECT_NE(result->out.find("TELMOR Client starting"), std::string::npos);
        // Standard error must stay empty, and the folder must still be absent afterwards.
        EXPECT_EQ(result->err, c.err);
        EXPECT_FALSE(std::filesystem::exists(home / ".telmor"));
    }
}

// A new user's first run: the folder appears while the client runs, and the rows logged before
// it (the start-up row first) reach the database, readable by the owner only.
TEST_F(Startup, FirstRunRowsReachTheDatabaseOnceTheFolderExists) {
    std::filesystem::remove_all(home / ".telmor");
    auto result = run("first-run", {"TELMOR_LOG", "NO_COLOR=1"});
    ASSERT_TRUE(WIFEXITED(result.status));
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.err;
    EXPECT_NE(result.out.find("written"), std::string::npos);
    // Before the test's own reading connection closes and removes the side files.
    for (const char* side : {"", "-wal", "-shm"}) {
        struct stat st {};
        ASSERT_EQ(::stat((db + side).c_str(), &st), 0) << side;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << "telmor.db" << side;
    }
    EXPECT_EQ(count_rows(db, "message = 'TELMOR Client starting' AND level = 'INFO'"), 1);
    EXPECT_EQ(result.err.find("[desktop-log]"), std::string::npos) << result.err;
}

struct CrashCase {
    const char* mode;
    int signal;
    const char* message;
};

class FatalError : public Startup, public testing::WithParamInterface<CrashCase> {};

TEST_P(FatalError, LeavesOneRowAndDiesOfItsSignal) {
    const auto& c = GetParam();
    auto result = run(c.mode);
    ASSERT_TRUE(WIFSIGNALED(result.status)) << result.err;
    EXPECT_EQ(WTERMSIG(result.status), c.signal);

    // The panic row is found by its target. Exactly one must exist, so writing twice fails as
    // well.
    auto rows = query(db, "SELECT * FROM logs WHERE target = 'panic'");
    ASSERT_EQ(rows.size(), 1u) << result.err;
    auto& row = rows[0];
    EXPECT_EQ(row["source"], "desktop");
    EXPECT_EQ(row["level"], "ERROR");
    EXPECT_EQ(row["message"], std::string("PANIC: ") + c.message);
    EXPECT_TRUE(std::regex_match(*row["timestamp"],
                                 std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)")));
    // value_or turns a NULL column into empty text, which fails to parse and is reported as
    // discarded.
    auto fields = nlohmann::json::parse(row["fields"].value_or(""), nullptr, false);
    ASSERT_FALSE(fields.is_discarded()) << *row["fields"];
    ASSERT_TRUE(fields.contains("location") && fields["location"].is_string()) << *row["fields"];
    if (std::string(c.mode) == "segv") {
        // The faulting instruction lies in the helper itself.
        EXPECT_TRUE(
            fields["location"].get<std::string>().starts_with(std::string(STARTUP_HELPER) + "+0x"))
            << fields["location"];
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, FatalError,
                         testing::Values(CrashCase{"segv", SIGSEGV, "fatal signal SIGSEGV"},
                                         CrashCase{"abort", SIGABRT, "fatal signal SIGABRT"},
                                         CrashCase{"throw", SIGABRT,
                                                   "boom \"quoted\"\nsecond line"},
                                         CrashCase{"throw-text", SIGABRT, "plain text"},
                                         CrashCase{"throw-int", SIGABRT, "unknown panic"}),
                         [](const auto& instance) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // throw-text becomes throwtext.
                             std::string name = instance.param.mode;
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(Startup, FatalErrorWaitsForABusyDatabase) {
    {
        testing_support::Reports reports;
        // Creates the database, and its connection closes at the brace, so only holder keeps a
        // lock afterwards.
        ASSERT_TRUE(open_log_database(db, reports.sink()));
    }
    sqlite::Connection holder(db, 0x00000002);
    // BEGIN IMMEDIATE takes the write lock at once, so the child's panic write finds the database
    // busy.
    holder.execute("BEGIN IMMEDIATE");
    Child child({STARTUP_HELPER, "throw"}, {"HOME=" + home.string()}, dir.path());
    // The 500 ms window below starts only once the helper has printed ready and is about to throw.
    ASSERT_TRUE(test::eventually([&] { return child.out().find("ready") != std::string::npos; }));
    // Hold the lock while the crash writes its row; a child that gives up at once ends meanwhile.
    auto early = child.wait(500ms);
    holder.execute("COMMIT");
    // If the child already ended while the lock was held, it did not wait, and the row count below
    // fails.
    auto result = early ? early : child.wait(child_limit);
    ASSERT_TRUE(result);
    EXPECT_TRUE(WIFSIGNALED(result->status));
    EXPECT_EQ(count_rows(db, "target = 'panic'"), 1) << result->err;
}

TEST_F(Startup, FatalErrorWithoutDatabaseStillEnds) {
    std::filesystem::remove_all(home / ".telmor");
    auto result = run("segv");
    // Without a database the child must still die of its own signal rather than hang or exit
    // normally.
    ASSERT_TRUE(WIFSIGNALED(result.status));
    EXPECT_EQ(WTERMSIG(result.status), SIGSEGV);
}

}  // namespace
}  // namespace telmor::app
