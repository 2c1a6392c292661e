// Two copies of one account for import tests on real files: the fixture's
// store is the sender, which makes changes and exports them; the receiver,
// made by CopyToReceiver from the sender's committed files, imports them.
// Readers and writers of either account file.
#ifndef EXCHANGE_TESTS_IMPORT_FIXTURE_H_
#define EXCHANGE_TESTS_IMPORT_FIXTURE_H_

#include <sqlite3.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/tests/export_test_support.h"
#include "store/test_support/raw_connections.h"

namespace export_test {

class ImportFixture : public StoreFixture {
 protected:
  void TearDown() override {
    receiver_.reset();
    StoreFixture::TearDown();
  }

  // The receiver becomes a copy of the sender's committed files.
  void CopyToReceiver() {
    receiver_.reset();
    ASSERT_EQ(0, RunShell("rm -rf '" + dir_ + "/copy' && mkdir '" + dir_ + "/copy' && cp '" + dir_ +
                          "/ryx.db' '" + dir_ + "/ryx_5150.db' '" + dir_ + "/copy/'"));
    receiver_.reset(new Database((dir_ + "/copy/ryx.db").c_str()));
    receiver_->SetCurrentAccount(login_id_);
    ASSERT_NE(RawConnections::Account(*receiver_), nullptr);
  }

  // Exports a sharing file of the sender (or of |campaign| and |ad_group|
  // of it) and imports it into the receiver.
  nsresult Share(int32_t campaign = -1, int32_t ad_group = -1) {
    EXPECT_EQ(NS_OK, RyxExport::Export(3, File("changes.zip"), db_, campaign, ad_group, false));
    return RyxImport::Import(File("changes.zip"), nullptr, receiver_.get());
  }

  // The first column of the first row |sql| gives on the sender's or the
  // receiver's account file; -999 when it gives none.
  int64_t Int(const std::string& sql) { return IntOf(db_, sql); }
  int64_t ReceiverInt(const std::string& sql) { return IntOf(receiver_.get(), sql); }

  void Exec(const std::string& sql) { ExecOn(db_, sql); }
  void ReceiverExec(const std::string& sql) { ExecOn(receiver_.get(), sql); }

  // Every table of the account file, as the sqlite3 tool dumps it.
  std::string Dump() { return DumpOf(db_); }
  std::string ReceiverDump() { return DumpOf(receiver_.get()); }

  std::unique_ptr<Database> receiver_;

 private:
  static int64_t IntOf(Database* db, const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -999;
    EXPECT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(RawConnections::Account(*db), sql.c_str(), -1, &stmt, nullptr))
        << sql;
    if (stmt && sqlite3_step(stmt) == SQLITE_ROW) value = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return value;
  }

  static void ExecOn(Database* db, const std::string& sql) {
    ASSERT_EQ(SQLITE_OK,
              sqlite3_exec(RawConnections::Account(*db), sql.c_str(), nullptr, nullptr, nullptr))
        << sql;
  }

  std::string DumpOf(Database* db) {
    std::string out = dir_ + "/dump.sql";
    EXPECT_EQ(0, RunShell("sqlite3 '" + std::string(db->attached_path().c_str()) + "' .dump > '" +
                          out + "'"));
    return ReadFile(out);
  }
};

}  // namespace export_test

#endif  // EXCHANGE_TESTS_IMPORT_FIXTURE_H_
