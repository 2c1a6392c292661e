// The result codes the store's operations return, under the store's own
// names, so that code outside the store compares them without SQLite's
// header. The values are SQLite's primary result codes; an extended code
// (a busy snapshot, a read-only database moved) counts as its primary code
// through Primary. Any thread.
#ifndef STORE_SQL_RESULT_H_
#define STORE_SQL_RESULT_H_

struct sqlite3;

namespace sql_result {

inline constexpr int kOk = 0;
inline constexpr int kError = 1;
inline constexpr int kBusy = 5;
inline constexpr int kLocked = 6;
inline constexpr int kNoMemory = 7;
inline constexpr int kReadOnly = 8;
inline constexpr int kIoError = 10;
inline constexpr int kCorrupt = 11;
inline constexpr int kFull = 13;
inline constexpr int kCantOpen = 14;
inline constexpr int kProtocol = 15;
inline constexpr int kConstraint = 19;
inline constexpr int kMisuse = 21;
inline constexpr int kRange = 25;
inline constexpr int kNotADatabase = 26;
// A step that produced a row, and one that ran to its end.
inline constexpr int kRow = 100;
inline constexpr int kDone = 101;

// The primary code of |code|, extended or not.
constexpr int Primary(int code) { return code & 0xff; }

// SQLite's English text of |code| ("database is locked" ...); never null.
const char* Text(int code);

// The result code of the last call on |connection| that failed, kOk when
// the last call went through; kMisuse for a null connection. The thread
// that uses the connection.
int LastCode(sqlite3* connection);

}  // namespace sql_result

#endif  // STORE_SQL_RESULT_H_
