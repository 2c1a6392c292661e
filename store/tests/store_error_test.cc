/*
 * Checks how SQLite's result codes fold into the store's smaller set of error codes, and that
 * results built from those codes are recognised as store failures while neighbouring codes are
 * not.
 */
#include "store/base/store_error.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "service/error_codes.h"

namespace {

TEST(StoreErrorTest, EachCauseHasItsCodeAndExtendedCodesCountAsTheirPrimary) {
  // An extended code keeps its primary code in the low byte, so SQLITE_BUSY_SNAPSHOT has to land
  // where SQLITE_BUSY does.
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
    // Every code it gives is told as the store's.
    EXPECT_TRUE(IsStoreFailureResult(NS_ERROR_GENERATE_RYX(c.code))) << c.sqlite_result;
  }
  // The codes beside them, a service's result and success are not.
  EXPECT_FALSE(IsStoreFailureResult(NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreFailure - 1)));
  // kStoreFailure and kStoreDamaged are the ends of the accepted range, so one step beyond must
  // already be refused.
  EXPECT_FALSE(IsStoreFailureResult(NS_ERROR_GENERATE_RYX(ErrorCodes::kStoreDamaged + 1)));
  EXPECT_FALSE(IsStoreFailureResult(NS_ERROR_FAILURE));
  EXPECT_FALSE(IsStoreFailureResult(NS_OK));
}

}  // namespace
