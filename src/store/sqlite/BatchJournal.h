// The journal a batch writes through: a write-ahead log while the batch runs, the database's own
// rollback journal again when it ends.
#pragma once

#include "common/Report.h"

#include <sqlite3.h>

namespace qorvel {

// Every writer commits its own transaction, and with the rollback journal each commit costs
// about four flushes to disk (journal twice, its folder, the database); with the write-ahead log
// it costs one, and a commit is just as durable (synchronous stays FULL). The log is a setting
// stored in the database file, so it is taken only from a database in the default rollback
// mode and given back when the batch closes; a database already in WAL mode is left to it.
// Should the process die in between, the database holds every commit and opens normally, in
// WAL mode; as it can't be told from a database its user keeps in WAL mode, it stays so until
// someone runs "PRAGMA journal_mode = DELETE" on it.
class BatchJournal {
public:
    // Switches to the write-ahead log once per batch; does nothing when it cannot.
    void UseWriteAheadLog(sqlite3* db, ReportChannel& report);
    // Gives the rollback journal back, before the connection closes. A failure is said: the
    // database then stays in WAL mode, readable by every SQLite since 3.7.
    void RestoreRollbackJournal(sqlite3* db, ReportChannel& report);

private:
    bool tried_ = false;
    bool switched_ = false;
};

}  // namespace qorvel
