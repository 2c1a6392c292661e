#include "store/store_error.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "service/error_codes.h"

namespace {

TEST(StoreErrorTest, EachCauseHasItsCodeAndExtendedCodesCountAsTheirPrimary) {
  const struct {
    int sqlite_result;
    int code;
  } cases[] = {
      {SQLITE_FULL, ErrorCodes::kStoreDiskFull},
      {SQLITE_READONLY, ErrorCodes::kStoreReadOnly},
      {SQLITE_READONLY_DBMOVED, ErrorCodes::kStoreReadOnly},
      {SQLITE_BUSY, ErrorCodes::kStoreBusy},
      {SQLITE_BUSY_SNAPSHOT, ErrorCodes::kStoreBusy},
      {SQLITE_LOCKED, ErrorCodes::kStoreBusy},
      {SQLITE_NOTADB, ErrorCodes::kStoreDamaged},
      {SQLITE_CORRUPT, ErrorCodes::kStoreDamaged},
      {SQLITE_IOERR_WRITE, ErrorCodes::kStoreFailure},
      {SQLITE_CANTOPEN, ErrorCodes::kStoreFailure},
      {SQLITE_ERROR, ErrorCodes::kStoreFailure},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StoreErrorCode(c.sqlite_result), c.code) << c.sqlite_result;
  }
}

}  // namespace
