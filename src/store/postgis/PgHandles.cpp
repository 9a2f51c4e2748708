#include "store/postgis/PgHandles.h"

#include <utility>

namespace qorvel {

namespace {

struct ConninfoDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoDeleter>;

// The URI's options, or none when libpq cannot read it. libpq's own message is not kept: it may
// quote the URI, password and all.
Conninfo ParsedUri(const std::string& uri) {
    char* problem = nullptr;
    Conninfo options(PQconninfoParse(uri.c_str(), &problem));
    PQfreemem(problem);
    return options;
}

std::string OptionOf(const PQconninfoOption* options, const char* keyword) {
    for (const PQconninfoOption* option = options; option != nullptr && option->keyword != nullptr; ++option) {
        if (std::string(option->keyword) == keyword && option->val != nullptr) return option->val;
    }
    return std::string();
}

// One line: the server's messages end with a line break and may hold several lines.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at)) text.replace(at, 1, "; ");
    return text;
}

}  // namespace

bool IsPostgresUri(const std::string& path) {
    return path.rfind("postgresql://", 0) == 0 || path.rfind("postgres://", 0) == 0;
}

std::string PostgresLabel(const std::string& uri) {
    const Conninfo options = ParsedUri(uri);
    if (options == nullptr) return "PostgreSQL database (a connection URI that cannot be read)";
    std::string host = OptionOf(options.get(), "host");
    if (host.empty()) host = OptionOf(options.get(), "hostaddr");
    if (host.empty()) host = "the local socket";
    const std::string port = OptionOf(options.get(), "port");
    if (!port.empty()) host += " port " + port;
    std::string database = OptionOf(options.get(), "dbname");
    if (database.empty()) database = "(the user's default)";
    return "PostgreSQL database " + database + " on " + host;
}

std::string PgConnection::Open(const std::string& uri) {
    connection_.reset();
    const Conninfo options = ParsedUri(uri);
    if (options == nullptr) return "not a PostgreSQL connection URI that libpq can read";
    password_ = OptionOf(options.get(), "password");
    connection_.reset(PQconnectdb(uri.c_str()));
    if (connection_ == nullptr) return "out of memory for the connection";
    if (PQstatus(connection_.get()) != CONNECTION_OK) {
        const std::string problem = ErrorText();
        connection_.reset();
        return problem;
    }
    return std::string();
}

bool PgConnection::Connected() const {
    return connection_ != nullptr && PQstatus(connection_.get()) == CONNECTION_OK;
}

std::string PgConnection::Masked(std::string text) const {
    if (password_.empty()) return text;
    for (size_t at = text.find(password_); at != std::string::npos; at = text.find(password_, at)) {
        text.replace(at, password_.size(), "***");
    }
    return text;
}

std::string PgConnection::ErrorText() const {
    std::string text = connection_ != nullptr ? OneLine(PQerrorMessage(connection_.get())) : std::string();
    if (text.empty()) text = connection_ != nullptr ? "unknown error" : "no connection";
    return Masked(text);
}

std::string PgConnection::QuoteIdentifier(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

std::string PgConnection::TryExecute(const std::string& sql, const std::vector<PgParam>& params) {
    if (connection_ == nullptr) return "no connection";
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params) values.push_back(param ? param->c_str() : nullptr);
    const PgResult result(PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                       values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return std::string();
    return ErrorText();
}

PgResult PgConnection::Execute(const std::string& sql, const std::string& what, const std::vector<PgParam>& params) {
    if (connection_ == nullptr) throw StoreError(what, "no connection");
    std::vector<const char*> values;
    values.reserve(params.size());
    for (const PgParam& param : params) values.push_back(param ? param->c_str() : nullptr);
    PgResult result(PQexecParams(connection_.get(), sql.c_str(), static_cast<int>(values.size()), nullptr,
                                 values.data(), nullptr, nullptr, 0));
    const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw StoreError(what, ErrorText());
    return result;
}

void PgConnection::BeginCopy(const std::string& sql, const std::string& what) {
    if (connection_ == nullptr) throw StoreError(what, "no connection");
    const PgResult result(PQexec(connection_.get(), sql.c_str()));
    if (!result || PQresultStatus(result.get()) != PGRES_COPY_IN) throw StoreError(what, ErrorText());
}

void PgConnection::SendCopyData(const std::string& data, const std::string& what) {
    if (data.empty()) return;
    if (data.size() > static_cast<size_t>(INT32_MAX) ||
        PQputCopyData(connection_.get(), data.data(), static_cast<int>(data.size())) != 1) {
        throw StoreError(what, ErrorText());
    }
}

std::string PgConnection::EndCopy(const char* abortReason) {
    if (PQputCopyEnd(connection_.get(), abortReason) != 1) return ErrorText();
    std::string problem;
    // Every result of the COPY is taken, so that the connection is ready for the next statement.
    while (PGresult* raw = PQgetResult(connection_.get())) {
        const PgResult result(raw);
        if (PQresultStatus(result.get()) != PGRES_COMMAND_OK && problem.empty()) problem = ErrorText();
    }
    return problem;
}

PgTransaction::PgTransaction(PgConnection& connection, std::string what)
    : connection_(connection), what_(std::move(what)) {
    connection_.Execute("BEGIN", what_);
}

PgTransaction::~PgTransaction() {
    if (open_) connection_.TryExecute("ROLLBACK");
}

void PgTransaction::Commit() {
    open_ = false;
    PgResult result;
    try {
        result = connection_.Execute("COMMIT", what_);
    } catch (const StoreError&) {
        connection_.TryExecute("ROLLBACK");
        throw;
    }
    // The server ends a transaction that a failed statement spoilt with ROLLBACK, and says so
    // only in the command's tag.
    if (std::string(PQcmdStatus(result.get())) != "COMMIT") {
        throw StoreError(what_, "the transaction was rolled back by the server after an earlier failure");
    }
}

PgSavepoint::PgSavepoint(PgConnection& connection, std::string table)
    : connection_(connection), table_(std::move(table)) {
    connection_.Execute("SAVEPOINT qorvel_table", table_);
}

PgSavepoint::~PgSavepoint() { RollBack(); }

void PgSavepoint::Release() {
    if (!open_) return;
    open_ = false;
    const std::string problem = connection_.TryExecute("RELEASE SAVEPOINT qorvel_table");
    if (!problem.empty()) throw StoreError(table_, problem);
}

void PgSavepoint::RollBack() noexcept {
    if (!open_) return;
    open_ = false;
    connection_.TryExecute("ROLLBACK TO SAVEPOINT qorvel_table");
    connection_.TryExecute("RELEASE SAVEPOINT qorvel_table");
}

}  // namespace qorvel
