// The program's result code for a failed SQLite call on the store, so that
// a store failure is never told as the service's.
#ifndef STORE_STORE_ERROR_H_
#define STORE_STORE_ERROR_H_

#include "platform/nscore.h"

// ErrorCodes::kStoreDiskFull for SQLITE_FULL, kStoreReadOnly for
// SQLITE_READONLY (and a file SQLite could open only for reading),
// kStoreBusy for SQLITE_BUSY and SQLITE_LOCKED, kStoreDamaged for
// SQLITE_NOTADB and SQLITE_CORRUPT, kStoreFailure for any other failure;
// extended result codes count as their primary code. Any thread.
int StoreErrorCode(int sqlite_result);

// Whether |rv| is a program result (NS_ERROR_GENERATE_RYX) with one of the
// codes StoreErrorCode gives: a failure of the local store, never the
// service's. Any thread.
bool IsStoreFailureResult(nsresult rv);

#endif  // STORE_STORE_ERROR_H_
