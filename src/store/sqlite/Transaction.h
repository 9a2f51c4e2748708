// A transaction and a savepoint inside one: what they wrote stays only when it is committed
// (released) explicitly; an owner that goes without doing so rolls it back.
#pragma once

#include <sqlite3.h>

#include <string>

namespace qorvel {

class Transaction {
public:
    // "BEGIN IMMEDIATE": the write lock is taken at the start, so that two writers never find
    // each other half-way through and one of them has to give up its work. Throws a StoreError
    // naming `what` when the transaction cannot begin.
    Transaction(sqlite3* db, const std::string& what);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws a StoreError naming `what` when the commit fails; the transaction is then rolled back.
    void Commit();
    void RollBack();

private:
    sqlite3* db_;
    std::string what_;
    bool open_ = true;
};

class Savepoint {
public:
    // Inside a transaction, a nested part of it; outside one, a transaction of its own. Throws a
    // StoreError naming the table when it cannot begin.
    Savepoint(sqlite3* db, std::string table);
    ~Savepoint();
    Savepoint(const Savepoint&) = delete;
    Savepoint& operator=(const Savepoint&) = delete;

    // Keeps what was written since the savepoint began; throws a StoreError naming the table when
    // that fails, and the savepoint is then rolled back.
    void Release();

private:
    void RollBack();

    sqlite3* db_;
    std::string table_;
    bool open_ = true;
};

}  // namespace qorvel
