/*
 * Sets up process logging and keeps the database layer in a mutex-guarded shared pointer, so that
 * flush_log_database, run at exit, can reach it. The flush copies the pointer under the lock and
 * calls shutdown outside it, so a slow shutdown never holds the mutex.
 */
#include "app/startup_logging.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "app/fatal_error_hook.hpp"
#include "app/log_db/log_database.hpp"
#include "app/log_db/sqlite_log_layer.hpp"
#include "base/log/console_layer.hpp"
#include "base/log/logger.hpp"

namespace telmor::app {
namespace {

std::mutex database_layer_mutex;
std::shared_ptr<SqliteLogLayer> database_layer;

}  // namespace

void flush_log_database() {
    std::shared_ptr<SqliteLogLayer> layer;
    {
        std::lock_guard lock(database_layer_mutex);
        layer = database_layer;
    }
    if (layer)
        layer->shutdown(SqliteLogLayer::default_shutdown_limit);
}

void start_logging() {
    log::set_filter(log::Filter::from_env_value(std::getenv(log::filter_env_var)));
    auto path = log_db_path();
    if (path) {
        // On a first run the agent makes the folder later: the rows wait for it.
        if (auto layer = SqliteLogLayer::open_when_folder_exists(path->string())) {
            // The layer is added to the logger before it is stored, and it is stored only when
            // open_when_folder_exists returned one.
            log::add_layer(layer);
            std::lock_guard lock(database_layer_mutex);
            database_layer = std::move(layer);
        }
    }
    log::add_layer(std::make_shared<log::ConsoleLayer>(stdout));
    if (path)
        install_fatal_error_hook(path->string());
    // This is registered even without a database layer; the flush then finds a null pointer and
    // does nothing.
    std::atexit(flush_log_database);
    LOG_INFO("telmor::app", "TELMOR Client starting");
}

}  // namespace telmor::app
