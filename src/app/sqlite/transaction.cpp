#include "app/sqlite/transaction.hpp"

#include <sqlite3.h>

namespace telmor::app::sqlite {

Transaction::Transaction(Connection& connection) : connection_(connection) {
    connection_.execute("BEGIN");
}

Transaction::~Transaction() {
    // A failed COMMIT can leave the transaction open; a rollback after an automatic one is
    // harmless.
    if (open_ && !sqlite3_get_autocommit(connection_.handle()))
        connection_.try_execute("ROLLBACK");
}

void Transaction::commit() {
    connection_.execute("COMMIT");
    open_ = false;
}

}  // namespace telmor::app::sqlite
