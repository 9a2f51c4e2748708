// libpq's connection and results, owned so that nothing leaks on any path, with the few ways the
// PostGIS store talks to the server: statements with bound values, COPY, transactions and
// savepoints that roll back unless kept.
#pragma once

#include "tables/StoreError.h"

#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qorvel {

struct PgConnDeleter {
    void operator()(PGconn* connection) const { PQfinish(connection); }
};
struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResult = std::unique_ptr<PGresult, PgResultDeleter>;

// A statement's value as libpq sends it: text, or NULL.
using PgParam = std::optional<std::string>;

// Whether the path is a PostgreSQL connection URI (postgresql:// or postgres://).
bool IsPostgresUri(const std::string& path);

// "PostgreSQL database NAME on HOST": what messages say of a connection URI, without its user or
// password.
std::string PostgresLabel(const std::string& uri);

class PgConnection {
public:
    // Connects; an empty text, or why not (never with the URI's password in it).
    std::string Open(const std::string& uri);
    void Close() { connection_.reset(); }
    PGconn* get() const { return connection_.get(); }
    bool Connected() const;

    // Runs the statement with its values bound; throws a StoreError naming `what` unless it
    // succeeds. Its rows, if any, are in the result.
    PgResult Execute(const std::string& sql, const std::string& what, const std::vector<PgParam>& params = {});
    // The same, without throwing: the failure's message, or an empty text.
    std::string TryExecute(const std::string& sql, const std::vector<PgParam>& params = {});

    // Starts COPY ... FROM STDIN; throws a StoreError naming `what` when the server refuses.
    void BeginCopy(const std::string& sql, const std::string& what);
    // Sends rows of the COPY text format; throws a StoreError naming `what` when the connection fails.
    void SendCopyData(const std::string& data, const std::string& what);
    // Ends the COPY: an empty text, or the server's message. With a reason, the COPY is refused
    // and nothing of it stays.
    std::string EndCopy(const char* abortReason = nullptr);

    // The server's last message, from the connection; never empty. Any text of the URI's password
    // in it is masked.
    std::string ErrorText() const;
    // The identifier quoted for SQL text ("name" with inner quotes doubled).
    static std::string QuoteIdentifier(const std::string& name);

private:
    std::unique_ptr<PGconn, PgConnDeleter> connection_;
    std::string password_;

    std::string Masked(std::string text) const;
};

// A transaction on the connection: rolled back unless committed.
class PgTransaction {
public:
    PgTransaction(PgConnection& connection, std::string what);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    // Throws a StoreError naming `what` when the commit fails; the transaction is then over.
    void Commit();

private:
    PgConnection& connection_;
    std::string what_;
    bool open_ = true;
};

// A savepoint inside the connection's transaction: rolled back unless released.
class PgSavepoint {
public:
    PgSavepoint(PgConnection& connection, std::string table);
    ~PgSavepoint();
    PgSavepoint(const PgSavepoint&) = delete;
    PgSavepoint& operator=(const PgSavepoint&) = delete;

    // Keeps what was written since the savepoint; throws a StoreError naming the table when that fails.
    void Release();
    // Undoes what was written since the savepoint, which then ends; nothing throws.
    void RollBack() noexcept;

private:
    PgConnection& connection_;
    std::string table_;
    bool open_ = true;
};

}  // namespace qorvel
