/*
 * Shared helpers for the app tests. Reports gathers lines a log database reports from any thread,
 * and query and count_rows read the logs table through a separate SQLite connection. Child spawns
 * a program with an adjusted environment, sends its standard output and error to files, and waits
 * for it within a time limit. A ChildResult carries the waitpid status and both files' text once
 * the child has been reaped.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/sqlite/connection.hpp"
#include "app/sqlite/statement.hpp"
#include "support/eventually.hpp"

extern char** environ;

namespace telmor::app::testing_support {

// Lines reported by the log database, collected from any thread.
class Reports {
  public:
    std::function<void(const std::string&)> sink() {
        // The sink captures this, so the Reports object must outlive every copy of the sink it
        // hands out.
        return [this](const std::string& line) {
            std::lock_guard lock(mutex_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> lines() const {
        // Returns a copy taken under the lock, so callers can read while other threads keep
        // appending.
        std::lock_guard lock(mutex_);
        return lines_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

using Row = std::map<std::string, std::optional<std::string>>;

// Reads rows with a connection of the test's own.
inline std::vector<Row> query(const std::string& db, const std::string& sql) {
    sqlite::Connection connection(db, 0x00000002 /* SQLITE_OPEN_READWRITE */);
    // Waits up to five seconds while another connection holds a lock, instead of failing at once.
    connection.set_busy_timeout(5000);
    sqlite::Statement statement(connection, sql);
    std::vector<Row> rows;
    while (statement.step()) {
        Row row;
        const int columns = sqlite3_column_count(statement.handle());
        for (int i = 0; i < columns; ++i)
            row[sqlite3_column_name(statement.handle(), i)] = statement.column_text(i);
        rows.push_back(std::move(row));
    }
    return rows;
}

inline long count_rows(const std::string& db, const std::string& where = "1") {
    // The count is aliased n so it can be looked up by name. The default condition "1" counts
    // every row, and an empty result makes at() throw.
    return std::stol(*query(db, "SELECT count(*) AS n FROM logs WHERE " + where).at(0).at("n"));
}

inline std::string read_file(const std::filesystem::path& path) {
    // A file that cannot be opened gives empty text.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct ChildResult {
    int status = 0;  // as waitpid reports it
    std::string out;
    std::string err;
};

// Runs a program with extra environment entries, its output kept in files under `dir`.
class Child {
  public:
    Child(const std::vector<std::string>& argv, const std::vector<std::string>& env_changes,
          const std::filesystem::path& dir)
        : out_(dir / "child.out"), err_(dir / "child.err") {
        // "NAME=value" sets a variable, a bare "NAME" removes it.
        std::vector<std::string> env;
        // Copies the parent's environment minus every variable named in a change. With the changes
        // HOME=/t and NO_COLOR, both HOME and NO_COLOR are dropped here, and only HOME=/t is added
        // below.
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            std::string name = entry.substr(0, entry.find('='));
            bool changed = false;
            for (const auto& change : env_changes)
                changed |= change.substr(0, change.find('=')) == name;
            if (!changed)
                env.push_back(entry);
        }
        for (const auto& change : env_changes) {
            if (change.find('=') != std::string::npos)
                env.push_back(change);
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Both files are truncated on open and have fixed names, so two Child objects sharing a
        // directory overwrite each other's output.
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // posix_spawn takes args[0] as a path and does not search PATH. On failure pid_ is -1 and
        // started() reports false.
        if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() {
        // A child still running when its Child is destroyed is killed and reaped, so no zombie
        // remains.
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return pid_ > 0; }
    // Reads the file as it currently stands, so it can be polled while the child still runs.
    std::string out() const { return read_file(out_); }

    // The exit status once the child has ended, or nothing when it is still running at `limit`.
    std::optional<ChildResult> wait(std::chrono::milliseconds limit) {
        std::optional<ChildResult> result;
        test::eventually(
            [&] {
                int status = 0;
                // WNOHANG makes each poll return at once; eventually repeats it until the child is
                // reaped or the limit passes.
                if (waitpid(pid_, &status, WNOHANG) != pid_)
                    return false;
                // Cleared so the destructor does not signal a pid that may since have been reused.
                pid_ = -1;
                // Output is read only after reaping, when the files are complete.
                result = ChildResult{status, read_file(out_), read_file(err_)};
                return true;
            },
            limit);
        return result;
    }

  private:
    pid_t pid_ = -1;
    std::filesystem::path out_;
    std::filesystem::path err_;
};

}  // namespace telmor::app::testing_support
