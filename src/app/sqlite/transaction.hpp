#pragma once

#include "app/sqlite/connection.hpp"

namespace telmor::app::sqlite {

// A deferred transaction, rolled back unless committed.
class Transaction {
  public:
    // Throws Error when the transaction cannot begin.
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws Error; the destructor then rolls the transaction back.
    void commit();

  private:
    Connection& connection_;
    bool open_ = true;
};

}  // namespace telmor::app::sqlite
