// A real store for item tests: a main file and one account file in a fresh
// temporary directory, attached through Database, with the clock fixed at
// 15 June 2024 so that dates read the same whenever the tests run.
#ifndef STORE_TESTS_ITEM_TEST_SUPPORT_H_
#define STORE_TESTS_ITEM_TEST_SUPPORT_H_

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/event_queue_service.h"
#include "store/base/date_utils.h"
#include "store/database.h"
#include "store/internal/raw_connections.h"
#include "store/items/statements.h"

namespace item_test {

constexpr int64_t kCustomerId = 4242;
constexpr int32_t kToday = 20240615;

// Noon GMT on kToday, so that every time zone within eleven hours reads the
// same day.
inline PRTime FixedNow() { return static_cast<PRTime>(1718452800) * 1000000; }

inline void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error))
      << sql << ": " << (error ? error : "");
  sqlite3_free(error);
}

// The first column of the first row as an integer; -999 when there is none.
inline int64_t QueryInt(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -999;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  if (stmt && sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_type(stmt, 0) != SQLITE_NULL) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return value;
}

inline std::string QueryText(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string value = "<none>";
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr)) << sql;
  if (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    value = text ? reinterpret_cast<const char*>(text) : "NULL";
  }
  sqlite3_finalize(stmt);
  return value;
}

class StoreFixture : public testing::Test {
 protected:
  void SetUp() override {
    DateUtils::SetClockForTesting(&FixedNow);
    std::string pattern = testing::TempDir() + "items_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(&pattern[0]));
    dir_ = pattern;
    db_ = new Database((dir_ + "/ryx.db").c_str());
    ASSERT_TRUE(db_->Attach(kCustomerId));
    statements_ = db_->statements();
    account_ = RawConnections::Account(*db_);
  }

  void TearDown() override {
    EventQueueService::Uninstall();
    delete db_;
    unlink((dir_ + "/ryx.db").c_str());
    unlink((dir_ + "/ryx_" + std::to_string(kCustomerId) + ".db").c_str());
    rmdir(dir_.c_str());
    DateUtils::SetClockForTesting(nullptr);
  }

  // Makes this thread the user-interface thread, where local validation runs.
  void EnableLocalValidation() { ASSERT_EQ(NS_OK, EventQueueService::InstallForCurrentThread()); }

  int64_t Int(const std::string& sql) { return QueryInt(account_, sql); }
  std::string Text(const std::string& sql) { return QueryText(account_, sql); }

  std::string dir_;
  Database* db_ = nullptr;
  Statements* statements_ = nullptr;
  sqlite3* account_ = nullptr;
};

}  // namespace item_test

#endif  // STORE_TESTS_ITEM_TEST_SUPPORT_H_
