#include "app/fatal_error_hook.hpp"

#include <dlfcn.h>
#include <signal.h>
#include <sqlite3.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>

#include "app/log_db/log_database.hpp"
#include "app/log_db/log_row.hpp"
#include "app/panic_location.hpp"
#include "app/signal_safe_text.hpp"
#include "app/sqlite/connection.hpp"
#include "app/sqlite/statement.hpp"

namespace telmor::app {
namespace {

constexpr const char* insert_sql =
    "INSERT INTO logs (timestamp, source, level, target, message, fields) VALUES (?1, ?2, ?3, ?4, "
    "?5, ?6)";

// Waits for a writer that holds the database, so the row is not lost to a batch being committed.
constexpr int busy_timeout_ms = 5000;
// A handler that hangs (a lock held by the crashed thread) must not keep the process alive:
// SIGALRM's default action ends it.
constexpr unsigned handler_deadline_seconds = 10;

constexpr int fatal_signals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
    }
    return "signal";
}

// Everything the handlers need is made ready at install time: a signal handler may not
// allocate, and the connection and the prepared insert are the expensive parts.
struct Recorder {
    std::string path;
    std::optional<sqlite::Connection> connection;
    std::optional<sqlite::Statement> insert;
    std::terminate_handler previous_terminate = nullptr;
    // Only the first fatal error of the process writes; a second one (the abort() that follows
    // an uncaught exception, another thread crashing meanwhile) goes straight on.
    std::atomic_flag claimed = ATOMIC_FLAG_INIT;
    FixedText timestamp;
    FixedText message;
    FixedText fields;
    std::unique_ptr<char[]> alternate_stack;

    void prepare() {
        if (insert)
            return;
        try {
            make_log_db_private(path);
            connection.emplace(path, log_db_open_flags());
            connection->try_execute("PRAGMA journal_mode = WAL");
            connection->set_busy_timeout(busy_timeout_ms);
            insert.emplace(*connection, insert_sql);
        } catch (const sqlite::Error&) {
            // No database (yet): the row is skipped, the process still ends normally.
            insert.reset();
            connection.reset();
        }
    }

    void start_row(std::string_view what) noexcept {
        std::timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        timestamp.clear();
        append_timestamp(timestamp, now);
        message.clear();
        message.append("PANIC: ");
        message.append(what);
    }

    void set_location(std::string_view module, std::uintptr_t offset, bool has_offset) noexcept {
        write_location_fields(fields, module, offset, has_offset);
    }

    void write_row() noexcept {
        if (!insert)
            return;
        sqlite3_stmt* s = insert->handle();
        sqlite3_bind_text(s, 1, timestamp.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 2, log_source, -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 3, "ERROR", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 4, "panic", -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 5, message.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_text(s, 6, fields.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(s);
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

Recorder* recorder = nullptr;  // set once, never freed: handlers may run during exit

void on_terminate() {
    Recorder& r = *recorder;
    if (!r.claimed.test_and_set()) {
        std::string what = "unknown panic";
        if (auto error = std::current_exception()) {
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                what = e.what();
            } catch (const std::string& text) {
                what = text;
            } catch (const char* text) {
                what = text;
            } catch (...) {
            }
        }
        r.prepare();
        r.start_row(what);
        // An exception does not carry the place it was thrown from.
        r.set_location("unknown", 0, false);
        r.write_row();
    }
    if (r.previous_terminate != nullptr)
        r.previous_terminate();
    std::abort();
}

// Where the fault happened: the module holding the instruction and the offset into it, so the
// text means the same in every run whatever the load addresses.
void locate(Recorder& r, const siginfo_t* info, void* context) {
    std::uintptr_t pc = 0;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    pc = static_cast<std::uintptr_t>(uc->uc_mcontext.pc);
#else
    (void)uc;
    pc = reinterpret_cast<std::uintptr_t>(info->si_addr);
#endif
    (void)info;
    Dl_info where{};
    if (pc != 0 && dladdr(reinterpret_cast<void*>(pc), &where) != 0 && where.dli_fname != nullptr) {
        r.set_location(where.dli_fname, pc - reinterpret_cast<std::uintptr_t>(where.dli_fbase),
                       true);
    } else {
        r.set_location("", pc, true);
    }
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
    Recorder& r = *recorder;
    if (!r.claimed.test_and_set()) {
        alarm(handler_deadline_seconds);
        FixedText what;
        what.append("fatal signal ");
        what.append(signal_name(sig));
        r.start_row(what.view());
        locate(r, info, context);
        r.write_row();
    }
    // Default action again; the signal is blocked while we run, so it is delivered (and ends the
    // process) as soon as the handler returns. A fault re-executes the instruction and faults anew.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(sig, &fallback, nullptr);
    raise(sig);
}

void install_alternate_stack(Recorder& r) {
    // A stack overflow arrives as SIGSEGV with no stack left to run the handler on.
    static constexpr size_t size = 256 * 1024;
    r.alternate_stack = std::make_unique<char[]>(size);
    stack_t stack{};
    stack.ss_sp = r.alternate_stack.get();
    stack.ss_size = size;
    sigaltstack(&stack, nullptr);
}

}  // namespace

void install_fatal_error_hook(const std::string& db_path) {
    if (recorder != nullptr)
        return;
    recorder = new Recorder();
    recorder->path = db_path;
    recorder->prepare();
    recorder->previous_terminate = std::set_terminate(on_terminate);
    install_alternate_stack(*recorder);
    for (int sig : fatal_signals) {
        struct sigaction action {};
        action.sa_sigaction = on_fatal_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(sig, &action, nullptr);
    }
}

}  // namespace telmor::app
