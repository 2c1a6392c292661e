/*
 * Turns SQLite failures into the program's store codes and recognises those codes again inside an
 * nsresult.
 */
#include "store/base/store_error.h"

#include <sqlite3.h>

#include "service/error_codes.h"

int StoreErrorCode(int sqlite_result) {
  // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT, 517, becomes 5. SQLITE_OK would also
  // reach the default, so pass failures only.
  switch (sqlite_result & 0xff) {
    case SQLITE_FULL: return ErrorCodes::kStoreDiskFull;
    case SQLITE_READONLY: return ErrorCodes::kStoreReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return ErrorCodes::kStoreBusy;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT: return ErrorCodes::kStoreDamaged;
    default: return ErrorCodes::kStoreFailure;
  }
}

bool IsStoreFailureResult(nsresult rv) {
  // The range test needs kStoreFailure to stay the lowest store code and kStoreDamaged the
  // highest.
  const uint32_t code = rv & 0xFFFFu;
  return NS_IS_RYX_ERROR(rv) && code >= ErrorCodes::kStoreFailure &&
         code <= ErrorCodes::kStoreDamaged;
}
