// A small program for the start-up and fatal-error tests: it sets logging up as the client does,
// writes a few events, then ends in the way its argument names.
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/sqlite/connection.hpp"
#include "app/sqlite/statement.hpp"
#include "app/startup_logging.hpp"
#include "base/log/logger.hpp"

namespace {

[[noreturn]] void fault() {
    // A real access violation, not a raised signal: the handler must cope with a genuine fault.
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    std::abort();
}

// Whether the database holds the start-up row yet.
bool start_row_written(const std::string& db) {
    try {
        telmor::app::sqlite::Connection connection(db, SQLITE_OPEN_READWRITE);
        telmor::app::sqlite::Statement count(
            connection, "SELECT count(*) FROM logs WHERE message = 'TELMOR Client starting'");
        return count.step() && count.column_int(0) == 1;
    } catch (const std::exception&) {
        return false;
    }
}

// A first run: the agent makes ~/.telmor while the client runs (this helper stands in for it).
// Ends without the exit-time flush once the rows are in the database, so they were written
// while the program ran.
int first_run() {
    const std::string folder = std::string(std::getenv("HOME")) + "/.telmor";
    if (::mkdir(folder.c_str(), 0700) != 0)
        return 3;
    for (int i = 0; i < 3000; ++i) {
        if (start_row_written(folder + "/telmor.db")) {
            std::printf("written\n");
            std::fflush(stdout);
            ::_exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 4;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "exit";
    telmor::app::start_logging();
    for (int i = 0; i < 10; ++i)
        LOG_INFO("telmor::helper", "helper event", telmor::log::field("i", i));
    LOG_DEBUG("telmor::helper", "helper debug event");
    std::printf("ready\n");
    std::fflush(stdout);

    if (mode == "exit")
        std::exit(0);
    if (mode == "first-run")
        return first_run();
    if (mode == "return")
        return 0;
    if (mode == "segv")
        fault();
    if (mode == "abort")
        std::abort();
    if (mode == "throw")
        throw std::runtime_error("boom \"quoted\"\nsecond line");
    if (mode == "throw-text")
        throw "plain text";
    if (mode == "throw-int")
        throw 42;
    return 2;
}
