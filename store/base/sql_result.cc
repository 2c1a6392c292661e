/*
 * Checks at compile time that the store's own result constants equal SQLite's, so a mismatch stops
 * the build instead of misreading a result at run time. The two functions below pass SQLite's text
 * and last code to callers that know only the store's header.
 */
#include "store/base/sql_result.h"

#include <sqlite3.h>

static_assert(sql_result::kOk == SQLITE_OK, "store and SQLite agree");
static_assert(sql_result::kError == SQLITE_ERROR, "store and SQLite agree");
static_assert(sql_result::kBusy == SQLITE_BUSY, "store and SQLite agree");
static_assert(sql_result::kLocked == SQLITE_LOCKED, "store and SQLite agree");
static_assert(sql_result::kNoMemory == SQLITE_NOMEM, "store and SQLite agree");
static_assert(sql_result::kReadOnly == SQLITE_READONLY, "store and SQLite agree");
static_assert(sql_result::kIoError == SQLITE_IOERR, "store and SQLite agree");
static_assert(sql_result::kCorrupt == SQLITE_CORRUPT, "store and SQLite agree");
static_assert(sql_result::kFull == SQLITE_FULL, "store and SQLite agree");
static_assert(sql_result::kCantOpen == SQLITE_CANTOPEN, "store and SQLite agree");
static_assert(sql_result::kProtocol == SQLITE_PROTOCOL, "store and SQLite agree");
static_assert(sql_result::kConstraint == SQLITE_CONSTRAINT, "store and SQLite agree");
static_assert(sql_result::kMisuse == SQLITE_MISUSE, "store and SQLite agree");
static_assert(sql_result::kRange == SQLITE_RANGE, "store and SQLite agree");
static_assert(sql_result::kNotADatabase == SQLITE_NOTADB, "store and SQLite agree");
static_assert(sql_result::kRow == SQLITE_ROW, "store and SQLite agree");
static_assert(sql_result::kDone == SQLITE_DONE, "store and SQLite agree");

namespace sql_result {

// The text is SQLite's own storage, so the caller must not free it.
const char* Text(int code) { return sqlite3_errstr(code); }

// Ask before another call on the connection replaces the code. Where extended result codes are
// switched on the value may be extended, so compare it through Primary.
int LastCode(sqlite3* connection) { return connection ? sqlite3_errcode(connection) : kMisuse; }

}  // namespace sql_result
