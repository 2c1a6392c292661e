/*
 * Drives DbCreator against real SQLite files and checks what it leaves on disk: the tables,
 * indexes, triggers and keys of new files, the rows carried through a migration, and the fate of
 * outdated, damaged, locked or empty files. Each test works in a temporary directory of its own,
 * made and removed by the fixture, which also closes the connections handed to it. The expected
 * schema is written out by hand and compared by ExpectSchema with what SQLite itself reports, so
 * an error in the schema text cannot hide in a shared constant. Older files are built with plain
 * SQL, opened through DbCreator and then read back.
 */
#include "store/schema/db_creator.h"

#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "store/base/collation.h"
#include "testing/wait_until.h"

namespace {

// ---------------------------------------------------------------------------
// Helpers over raw SQLite, independent of the code under test.

std::string Join(const std::vector<std::string>& parts, const char* separator) {
  // The separator goes before every part but the first, so an empty list gives an empty string and
  // one part stands unchanged.
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += separator;
    out += parts[i];
  }
  return out;
}

// Every row of |sql| as its columns joined by '|', NULL shown as "NULL".
std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  // A statement that does not compile fails the test here and yields an empty list: |stmt| stays
  // null, the loop is skipped, and finalizing null does nothing.
  std::vector<std::string> rows;
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr))
      << sql << ": " << sqlite3_errmsg(db);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::vector<std::string> columns;
    for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
      // SQLite converts numbers to text on request, so the integer 3 reads as "3" and whole rows
      // can be compared as strings. The pointer lasts only until the next step, hence the copy
      // into a std::string; a null pointer stands for SQL NULL.
      const unsigned char* text = sqlite3_column_text(stmt, i);
      columns.push_back(text ? reinterpret_cast<const char*>(text) : "NULL");
    }
    rows.push_back(Join(columns, "|"));
  }
  sqlite3_finalize(stmt);
  return rows;
}

std::string One(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows = Rows(db, sql);
  return rows.empty() ? "<none>" : rows[0];
}

// A failing statement is reported with SQLite's message but does not stop the test. The message is
// null on success, which both the stream expression and sqlite3_free have to cope with.
void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
  EXPECT_EQ(SQLITE_OK, rc) << sql << ": " << (message ? message : "");
  sqlite3_free(message);
}

// A connection of the test's own, with the collation the schema names.
sqlite3* OpenRaw(const std::string& path) {
  // sqlite3_open also creates a missing file, which is how the helpers below make their old
  // databases.
  sqlite3* db = nullptr;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(path.c_str(), &db));
  // Collations belong to a connection, not to the file. Without this call, statements that compare
  // or index columns using the schema's own collation would fail on this connection.
  RegisterInsensitiveCollation(db);
  return db;
}

// Any failure of stat, a missing parent directory included, counts as absent.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A missing file reads as an empty string, so a check that a file is gone needs Exists as well.
// Binary mode keeps the bytes of a database unchanged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The stream is closed on return, so the bytes are there for the next
// reader of the file.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Gives each test an empty directory and closes the connections passed to Keep. A test must not
// close a kept connection itself, since TearDown would then close it a second time.
class DbCreatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = ::testing::TempDir() + "dbcreatorXXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, null-terminated
    // buffer rather than the string's constant data.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    ASSERT_NE(nullptr, mkdtemp(buffer.data()));
    dir_ = buffer.data();
    main_path_ = dir_ + "/ryx.db";
  }

  void TearDown() override {
    // Connections are closed before the directory goes, so that none is left open on a deleted
    // file.
    for (sqlite3* db : open_) sqlite3_close(db);
    // Only |dir_| is spelled out in the shell command. The directory with a quote in its name,
    // made by one of the tests, lies below it and never reaches the shell.
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(0, system(command.c_str()));
  }

  // Keeps |db| to be closed at the end of the test.
  sqlite3* Keep(sqlite3* db) {
    // Null is passed through without being stored, so the result of an open can be wrapped at once
    // and asserted afterwards.
    if (db) open_.push_back(db);
    return db;
  }

  std::string dir_;
  std::string main_path_;
  // Owned by the fixture from Keep until TearDown.
  std::vector<sqlite3*> open_;
};

// ---------------------------------------------------------------------------
// The expected schema, written out from the file format description.

struct Column {
  const char* name;
  const char* type;
  // The default is SQL source text, so a default of the empty string is the two quote characters,
  // not a string of length zero.
  const char* default_value;  // As pragma table_info shows it; null for none.
  bool not_null;
  // Counted from 1: the two columns of the key of UploadProgress have 1 and 2.
  int pk;  // Position in the primary key, 0 when not part of it.
};

struct Table {
  std::string name;
  // In declaration order, which the comparison checks too.
  std::vector<Column> columns;
};

Column C(const char* name, const char* type = "") { return {name, type, nullptr, false, 0}; }
// |not_null| is false because SQLite reports the flag only where NOT NULL was written out,
// although an integer primary key cannot hold null.
Column Pk(const char* name) { return {name, "integer", nullptr, false, 1}; }
Column D(const char* name, const char* type, const char* default_value) {
  return {name, type, default_value, false, 0};
}
// The default matters for the unique keys as well: SQLite treats nulls as different from one
// another, so a null detail would let equal rows pass the constraint.
Column NotNullEmpty(const char* name) { return {name, "", "''", true, 0}; }

// The order is that of creation. ExpectSchema compares the list of names as a sequence, so a table
// moved here has to move in the schema too.
std::vector<Table> ExpectedMainTables() {
  return {
      {"Accounts",
       {Pk("localId"), C("customerId", "integer"), C("languagePreference"), C("currencyCode"),
        C("optInContent", "integer"), C("optInSearch", "integer"), C("description"),
        C("promotionsEnabled", "integer"), C("primaryBusinessCategory"), C("companyName"),
        C("timeZoneId"), C("timeZoneEffectiveDate", "integer"), C("hasUpdates", "integer"),
        C("lastDownload", "integer"), C("currentStatsInterval", "integer")}},
      {"AccountLogins",
       {Pk("localId"), C("localAccountId", "integer"), C("accountEmail"), C("lunEmail")}},
      {"AccountUploadState",
       {Pk("localAccountId"), C("operation", "integer"), C("status", "integer"),
        C("error", "integer"), C("updateSuggested", "integer"), C("totalToProcess", "integer")}},
      {"GlobalImages",
       {Pk("globalImageId"), C("data"), C("imageUrl"), C("name"), C("type", "integer"), C("width"),
        C("height")}},
  };
}

// Builds the columns shared by the statistics tables. The optional cost columns stand between ctr
// and costPerConversion, so the pushes below must keep this order: both flags give 12 columns, one
// flag gives 11.
Table Stats(const char* table, const char* id, bool with_cpc, bool with_cpm) {
  Table t{table,
          {C("intervalId", "integer"), C(id, "integer"), C("averagePosition", "real"),
           C("clicks", "integer"), C("conversions", "integer"), C("conversionRate", "integer"),
           C("cost"), C("impressions"), C("ctr")}};
  if (with_cpc) t.columns.push_back(C("averageCpc"));
  if (with_cpm) t.columns.push_back(C("averageCpm"));
  t.columns.push_back(C("costPerConversion"));
  return t;
}

// |baseId|, |annexId| and |advisoryId| are the links whose changes the deltas test below follows.
Table Deltas(const char* table) {
  return {
      table,
      {Pk("deltaId"), C("baseId", "integer"), C("annexId", "integer"), C("advisoryId", "integer")}};
}

// |count| is what the trigger on these tables watches: a row goes when it falls to zero.
Table CountedErrWarn(const char* table, const char* id) {
  return {table,
          {C(id, "integer"), C("code", "integer"), C("count", "integer"), NotNullEmpty("detail")}};
}

// Has no count. |pcfDetail| is part of the unique key instead, so one item can hold the same code
// several times with different details.
Table PcfErrWarn(const char* table, const char* id) {
  return {
      table,
      {C(id, "integer"), C("code", "integer"), NotNullEmpty("detail"), NotNullEmpty("pcfDetail")}};
}

// Lists the tables in creation order. UploadProgress spells out its first two columns because its
// primary key spans both, at positions 1 and 2, while Pk stands for a key of a single column.
std::vector<Table> ExpectedAccountTables() {
  const char* kEmpty = "''";
  return {
      {"Campaigns",
       {Pk("localId"), C("campaignId", "integer"), C("name"), C("dailyBudget", "integer"),
        C("startDate", "integer"), C("endDate", "integer"), C("optInContent", "integer"),
        C("optInSearch", "integer"), C("status", "integer"), C("state", "integer"), C("languages"),
        C("countries"), C("complexGeoTarget", "integer"), D("changeCount", "integer", "0"),
        D("containsUpdate", "integer", "0"), D("comment", "", kEmpty),
        C("enableContentBids", "integer"), C("targeting", "integer")}},
      {"AdGroups",
       {Pk("localId"), C("adGroupId", "integer"), C("localCampaignId", "integer"),
        C("campaignId", "integer"), C("maxCpc", "integer"), C("maxCpm", "integer"), C("name"),
        C("status", "integer"), C("state", "integer"), D("changeCount", "integer", "0"),
        D("containsUpdate", "integer", "0"), D("comment", "", kEmpty),
        C("maxContentCpc", "integer")}},
      {"Keywords",
       {Pk("localId"), C("keywordId", "integer"), C("localAdGroupId", "integer"),
        C("adGroupId", "integer"), C("localCampaignId", "integer"), C("campaignId", "integer"),
        C("destinationUrl"), C("maxCpc", "integer"), C("matchType", "integer"),
        C("negative", "integer"), C("paused", "integer"), C("status", "integer"), C("text"),
        C("state", "integer"), C("exemptionRequest"), C("minCpc", "integer"),
        D("found", "integer", "1"), D("comment", "", kEmpty), D("originId", "integer", "-1")}},
      {"Websites",
       {Pk("localId"), C("websiteId", "integer"), C("localAdGroupId", "integer"),
        C("adGroupId", "integer"), C("localCampaignId", "integer"), C("campaignId", "integer"),
        C("destinationUrl"), C("maxCpm", "integer"), C("negative", "integer"),
        C("paused", "integer"), C("status", "integer"), C("url"), C("state", "integer"),
        C("exemptionRequest"), D("found", "integer", "1"), D("comment", "", kEmpty),
        D("originId", "integer", "-1")}},
      {"Creatives",
       {Pk("localId"), C("creativeId", "integer"), C("localAdGroupId", "integer"),
        C("adGroupId", "integer"), C("deleted", "integer"), C("disapproved", "integer"),
        C("headline"), C("description1"), C("description2"), C("displayUrl"), C("destinationUrl"),
        C("state", "integer"), C("exemptionRequest"), D("comment", "", kEmpty),
        D("originId", "integer", "-1")}},
      {"ImageCreatives",
       {Pk("localId"), C("creativeId", "integer"), C("localAdGroupId", "integer"),
        C("adGroupId", "integer"), C("deleted", "integer"), C("disapproved", "integer"),
        C("displayUrl"), C("destinationUrl"), C("imageId", "integer"), C("state", "integer"),
        C("exemptionRequest"), D("comment", "", kEmpty)}},
      {"Images",
       {Pk("imageId"), C("data"), C("imageUrl"), C("name"), C("type", "integer"), C("width"),
        C("height")}},
      {"StatsIntervals",
       {Pk("intervalId"), C("accountId", "integer"), C("intervalStartDate", "integer"),
        C("intervalEndDate", "integer"), C("intervalEndTime", "integer"),
        C("goesStale", "integer")}},
      Stats("CampaignStats", "localCampaignId", true, true),
      Stats("AdGroupStats", "localAdGroupId", true, true),
      Stats("KeywordStats", "localKeywordId", true, false),
      Stats("WebsiteStats", "localWebsiteId", false, true),
      Stats("CreativeStats", "localCreativeId", true, true),
      Stats("ImageCreativeStats", "localImageCreativeId", true, true),
      {"SavedLoginCredentials", {C("email"), C("password")}},
      Deltas("CampaignDeltas"),
      Deltas("AdGroupDeltas"),
      Deltas("KeywordDeltas"),
      Deltas("WebsiteDeltas"),
      Deltas("CreativeDeltas"),
      Deltas("ImageCreativeDeltas"),
      CountedErrWarn("CampaignErrWarn", "localCampaignId"),
      CountedErrWarn("AdGroupErrWarn", "localAdGroupId"),
      PcfErrWarn("KeywordErrWarn", "localKeywordId"),
      PcfErrWarn("WebsiteErrWarn", "localWebsiteId"),
      PcfErrWarn("CreativeErrWarn", "localCreativeId"),
      PcfErrWarn("ImageCreativeErrWarn", "localImageCreativeId"),
      {"FindDuplicatesCliques",
       {Pk("cliqueId"), C("fingerprint", "integer"), C("text"), C("localCampaignId", "integer"),
        C("localAdGroupId", "integer"), C("size", "integer")}},
      {"FindDuplicatesKeywords", {C("localKeywordId", "integer"), C("cliqueId", "integer")}},
      {"UploadProgress",
       {{"localCampaignId", "integer", nullptr, false, 1},
        {"lineType", "integer", nullptr, false, 2},
        C("positiveCount", "integer"),
        C("negativeCount", "integer")}},
  };
}

// name -> "table(columns as written)".
std::map<std::string, std::string> ExpectedMainIndexes() {
  // Holds the explicitly created indexes; those SQLite makes for unique constraints are checked
  // through the unique keys.
  return {{"customeridindex", "Accounts(customerId)"}};
}

// The column part is compared with the text of the create statement, letter case included. That is
// why "localadgroupid" stands here in lower case although the column is declared as
// localAdGroupId: SQLite ignores the difference, this comparison does not.
std::map<std::string, std::string> ExpectedAccountIndexes() {
  return {
      {"cstatdeleteindex", "CampaignStats(localCampaignId)"},
      {"agstatdeleteindex", "AdGroupStats(localadgroupid)"},
      {"kstatdeleteindex", "KeywordStats(localkeywordid)"},
      {"wstatdeleteindex", "WebsiteStats(localWebsiteId)"},
      {"crstatdeleteindex", "CreativeStats(localcreativeid)"},
      {"icrstatdeleteindex", "ImageCreativeStats(localImageCreativeId)"},
      {"cannexindex", "CampaignDeltas(annexId)"},
      {"cbothindex", "CampaignDeltas(baseId,annexId)"},
      {"agannexindex", "AdGroupDeltas(annexId)"},
      {"agbothindex", "AdGroupDeltas(baseId,annexId)"},
      {"kannexindex", "KeywordDeltas(annexId)"},
      {"kbothindex", "KeywordDeltas(baseId,annexId)"},
      {"wannexindex", "WebsiteDeltas(annexId)"},
      {"wbothindex", "WebsiteDeltas(baseId,annexId)"},
      {"crannexindex", "CreativeDeltas(annexId)"},
      {"crbothindex", "CreativeDeltas(baseId,annexId)"},
      {"icrannexindex", "ImageCreativeDeltas(annexId)"},
      {"icrbothindex", "ImageCreativeDeltas(baseId,annexId)"},
      {"cliquesfingerprint", "FindDuplicatesCliques(fingerprint)"},
      {"keywordsbyclique", "FindDuplicatesKeywords(cliqueid)"},
      {"clocalaccountindex", "Campaigns(name)"},
      {"aglocalcampaignindex", "AdGroups(localcampaignid,name)"},
      {"klocaladgroupindex", "Keywords(localadgroupid,text)"},
      {"wlocaladgroupindex", "Websites(localadgroupid,url)"},
      {"crlocaladgroupindex", "Creatives(localadgroupid)"},
      {"icrlocaladgroupindex", "ImageCreatives(localadgroupid)"},
      {"cremoteindex", "Campaigns(campaignId)"},
      {"agremoteindex", "AdGroups(adGroupId)"},
      {"kremoteindex", "Keywords(keywordId,adGroupId)"},
      {"wremoteindex", "Websites(websiteId,adGroupId)"},
      {"crremoteindex", "Creatives(creativeId)"},
      {"icrremoteindex", "ImageCreatives(creativeId)"},
      {"cnegremoteindex", "Keywords(localcampaignid,text)"},
      {"wcnegremoteindex", "Websites(localcampaignid,url)"},
      {"cproposalindex", "Campaigns(state)"},
      {"agproposalindex", "AdGroups(state)"},
      {"kproposalindex", "Keywords(state)"},
      {"wproposalindex", "Websites(state)"},
      {"crproposalindex", "Creatives(state)"},
      {"cpendingindex", "Campaigns(state)"},
      {"agpendingindex", "AdGroups(state)"},
      {"kpendingindex", "Keywords(state)"},
      {"wpendingindex", "Websites(state)"},
      {"crpendingindex", "Creatives(state)"},
      {"koriginindex", "Keywords(originId)"},
      {"woriginindex", "Websites(originId)"},
      {"croriginindex", "Creatives(originId)"},
  };
}

// name -> table it fires on.
std::map<std::string, std::string> ExpectedAccountTriggers() {
  // ExpectSchema checks the name and the table. What the statistics, deltas and error-count
  // triggers do when they fire is exercised by the AccountFileTest cases.
  return {
      {"cstattrigger", "Campaigns"},          {"agstattrigger", "AdGroups"},
      {"kstattrigger", "Keywords"},           {"wstattrigger", "Websites"},
      {"crstattrigger", "Creatives"},         {"icrstattrigger", "ImageCreatives"},
      {"intervaltrigger", "StatsIntervals"},  {"cdtrigger", "CampaignDeltas"},
      {"agdtrigger", "AdGroupDeltas"},        {"kdtrigger", "KeywordDeltas"},
      {"wdtrigger", "WebsiteDeltas"},         {"crdtrigger", "CreativeDeltas"},
      {"icrdtrigger", "ImageCreativeDeltas"}, {"cewcounttrigger", "CampaignErrWarn"},
      {"agewcounttrigger", "AdGroupErrWarn"}, {"korigintrigger", "Keywords"},
      {"worigintrigger", "Websites"},         {"crorigintrigger", "Creatives"},
  };
}

// Unique keys, from the declared constraints: "table(columns)".
std::set<std::string> ExpectedMainUniqueKeys() {
  // Integer primary keys are missing here because SQLite uses the row id for them and makes no
  // index that could be listed.
  return {"AccountLogins(accountEmail)", "GlobalImages(imageUrl)"};
}

// The order of the columns inside a key counts. UploadProgress appears because a primary key over
// two columns, unlike a single integer one, is backed by an index.
std::set<std::string> ExpectedAccountUniqueKeys() {
  return {"Images(imageUrl)",
          "CampaignStats(intervalId,localCampaignId)",
          "AdGroupStats(intervalId,localAdGroupId)",
          "KeywordStats(intervalId,localKeywordId)",
          "WebsiteStats(intervalId,localWebsiteId)",
          "CreativeStats(intervalId,localCreativeId)",
          "ImageCreativeStats(intervalId,localImageCreativeId)",
          "SavedLoginCredentials(email)",
          "CampaignErrWarn(localCampaignId,code)",
          "AdGroupErrWarn(localAdGroupId,code)",
          "KeywordErrWarn(localKeywordId,code,pcfDetail)",
          "WebsiteErrWarn(localWebsiteId,code,pcfDetail)",
          "CreativeErrWarn(localCreativeId,code,pcfDetail)",
          "ImageCreativeErrWarn(localImageCreativeId,code,pcfDetail)",
          "FindDuplicatesKeywords(localKeywordId)",
          "UploadProgress(localCampaignId,lineType)"};
}

// Lets "baseId, annexId" and "baseId,annexId" compare as equal. Only the space character is
// dropped.
std::string StripSpaces(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

// Compares the file's schema with the expectation, table by table in
// creation order, column by column in declaration order.
void ExpectSchema(sqlite3* db, const std::vector<Table>& tables,
                  const std::map<std::string, std::string>& indexes,
                  const std::map<std::string, std::string>& triggers,
                  const std::set<std::string>& unique_keys) {
  // The names are compared as a list ordered by row id in sqlite_master, so a missing, extra or
  // reordered table fails. SQLite's internal tables are filtered out by their name prefix.
  std::vector<std::string> expected_names;
  for (const Table& t : tables) expected_names.push_back(t.name);
  EXPECT_EQ(expected_names, Rows(db,
                                 "select name from sqlite_master where type = 'table' and "
                                 "name not like 'sqlite_%' order by rowid"));

  for (const Table& t : tables) {
    std::vector<std::string> expected;
    for (const Column& c : t.columns) {
      std::ostringstream row;
      row << c.name << "|" << c.type << "|" << (c.not_null ? 1 : 0) << "|"
          << (c.default_value ? c.default_value : "NULL") << "|" << c.pk;
      expected.push_back(row.str());
    }
    // Types are lowered because their letter case has no meaning, while column names must match
    // exactly. The notnull column is quoted because the bare word is an SQLite keyword.
    EXPECT_EQ(expected, Rows(db,
                             "select name, lower(type), \"notnull\", dflt_value, pk from "
                             "pragma_table_info('" +
                                 t.name + "')"))
        << t.name;
  }

  // Indexes that SQLite makes for constraints have no SQL text and are skipped here; they are
  // covered by the key comparison further down.
  std::map<std::string, std::string> actual_indexes;
  for (const std::string& row :
       Rows(db,
            "select name, tbl_name, sql from sqlite_master where type = 'index' "
            "and sql is not null")) {
    // Only the first two separators are used for splitting, so whatever follows them stays whole
    // as the SQL text.
    std::string name = row.substr(0, row.find('|'));
    std::string rest = row.substr(row.find('|') + 1);
    std::string table = rest.substr(0, rest.find('|'));
    std::string sql = rest.substr(rest.find('|') + 1);
    // Takes what stands between the first opening and the last closing parenthesis. An index
    // created on CampaignDeltas(baseId, annexId) ends as "CampaignDeltas(baseId,annexId)".
    std::string columns = sql.substr(sql.find('(') + 1);
    columns = columns.substr(0, columns.rfind(')'));
    actual_indexes[name] = table + "(" + StripSpaces(columns) + ")";
    // The name as written, letter case included.
    EXPECT_NE(std::string::npos, sql.find(" " + name + " on ")) << sql;
  }
  // Whole maps are compared, so an index that is not expected fails just like a missing one.
  EXPECT_EQ(indexes, actual_indexes);

  std::map<std::string, std::string> actual_triggers;
  for (const std::string& row :
       Rows(db, "select name, tbl_name from sqlite_master where type = 'trigger'")) {
    actual_triggers[row.substr(0, row.find('|'))] = row.substr(row.find('|') + 1);
  }
  EXPECT_EQ(triggers, actual_triggers);

  std::set<std::string> actual_keys;
  for (const Table& t : tables) {
    // Origin 'u' marks a unique constraint and 'pk' a primary key. Indexes from create index
    // statements have origin 'c' and stay out.
    for (const std::string& index : Rows(db, "select name from pragma_index_list('" + t.name +
                                                 "') where origin in ('u', 'pk')")) {
      // Sorting by seqno gives the columns in the order of the key rather than in the order of the
      // table.
      std::vector<std::string> columns =
          Rows(db, "select name from pragma_index_info('" + index + "') order by seqno");
      actual_keys.insert(t.name + "(" + Join(columns, ",") + ")");
    }
  }
  EXPECT_EQ(unique_keys, actual_keys);

  // Every file that passes through here must carry the current version, since DbCreator would
  // otherwise migrate or recreate it at the next open.
  EXPECT_EQ(std::to_string(DbCreator::kSchemaVersion), One(db, "pragma user_version"));
  // 1 is full auto-vacuum. On a new file the mode has to be set before the first table is created;
  // later it would take a full VACUUM to turn it on.
  EXPECT_EQ("1", One(db, "pragma auto_vacuum"));
}

// ---------------------------------------------------------------------------
// Creation.

TEST_F(DbCreatorTest, NewMainFileHasTheMainSchema) {
  sqlite3* db = Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  ASSERT_NE(nullptr, db);
  // The empty trigger map is a check of its own: the main file must have no triggers.
  ExpectSchema(db, ExpectedMainTables(), ExpectedMainIndexes(), {}, ExpectedMainUniqueKeys());
  EXPECT_EQ(DbCreator::kSchemaVersion, DbCreator::GetVersion(db));

  // Read back through a connection of the test's own: the file on disk is
  // what carries the schema.
  sqlite3* raw = Keep(OpenRaw(main_path_));
  ExpectSchema(raw, ExpectedMainTables(), ExpectedMainIndexes(), {}, ExpectedMainUniqueKeys());
}

TEST_F(DbCreatorTest, NewAccountFileHasTheAccountSchema) {
  std::string path = dir_ + "/ryx_777.db";
  sqlite3* db = Keep(DbCreator::CreateAccountDb(nsCString(path)));
  ASSERT_NE(nullptr, db);
  sqlite3* raw = Keep(OpenRaw(path));
  ExpectSchema(raw, ExpectedAccountTables(), ExpectedAccountIndexes(), ExpectedAccountTriggers(),
               ExpectedAccountUniqueKeys());
  // Goes beyond the schema comparison: SQLite walks the pages and indexes of the new file and
  // answers "ok" when they agree.
  EXPECT_EQ("ok", One(raw, "pragma integrity_check"));

  // Ad group names compare case-insensitively through the column collation.
  Exec(db, "insert into AdGroups (localId, name) values (1, 'Shoes')");
  // Runs on the connection from CreateAccountDb, not on |raw|, so it also shows that DbCreator
  // registered the collation on the connection it returns.
  EXPECT_EQ("1", One(db, "select localId from AdGroups where name = 'SHOES'"));
}

TEST_F(DbCreatorTest, OpeningAtCurrentVersionKeepsRows) {
  {
    // The inner block closes the first connection, so the second open has to find the row in the
    // file.
    sqlite3* db = DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_));
    ASSERT_NE(nullptr, db);
    Exec(db, "insert into Accounts (localId, customerId) values (3, 77)");
    sqlite3_close(db);
  }
  sqlite3* db = Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  ASSERT_NE(nullptr, db);
  EXPECT_EQ("3|77", One(db, "select localId, customerId from Accounts"));
  // A file at the current version is not moved aside, not even for the time of the open.
  EXPECT_FALSE(Exists(main_path_ + "temp"));

  std::string path = dir_ + "/ryx_77.db";
  {
    sqlite3* account = DbCreator::CreateAccountDb(nsCString(path));
    ASSERT_NE(nullptr, account);
    Exec(account, "insert into Campaigns (localId, name) values (9, 'Spring')");
    sqlite3_close(account);
  }
  // Account files go through another entry point, which has to keep the rows of a current file
  // too.
  sqlite3* account = Keep(DbCreator::CreateAccountDb(nsCString(path)));
  ASSERT_NE(nullptr, account);
  EXPECT_EQ("9|Spring", One(account, "select localId, name from Campaigns"));
}

TEST_F(DbCreatorTest, RecreateDbEmptiesTheMainFile) {
  sqlite3* db = DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_));
  ASSERT_NE(nullptr, db);
  Exec(db, "insert into Accounts (localId) values (1)");
  // Closed by hand because |db| is used again for the new file; only the second connection is
  // handed to the fixture.
  sqlite3_close(db);

  db = Keep(DbCreator::RecreateDb(nsCString(main_path_)));
  ASSERT_NE(nullptr, db);
  EXPECT_EQ("0", One(db, "select count(*) from Accounts"));
  ExpectSchema(db, ExpectedMainTables(), ExpectedMainIndexes(), {}, ExpectedMainUniqueKeys());
}

TEST_F(DbCreatorTest, FailedCreationLeavesNoFile) {
  // The statement is a deliberate syntax error, so creation fails after it has begun.
  EXPECT_EQ(nullptr, DbCreator::CreateTables(nsCString(main_path_), "create table;",
                                             DbCreator::kSchemaVersion));
  EXPECT_FALSE(Exists(main_path_));
}

TEST_F(DbCreatorTest, MissingConnectionOrPathFails) {
  // -1 cannot be mistaken for a stored version, as even a file that was never stamped answers 0.
  EXPECT_EQ(-1, DbCreator::GetVersion(nullptr));
  EXPECT_EQ(nullptr, DbCreator::CreateOpenOrMigrateDb(nsCString("")));
  EXPECT_EQ(nullptr, DbCreator::CreateAccountDb(nsCString("")));
  EXPECT_EQ(nullptr, DbCreator::CreateOpenOrMigrateDb(nsCString(dir_ + "/missing/ryx.db")));
  // The missing directory is reported as a failure and not created along the way.
  EXPECT_FALSE(Exists(dir_ + "/missing"));
}

TEST_F(DbCreatorTest, NonAsciiPathReachesTheFileSystemAsUtf8) {
  // The literal is split because a hex escape takes in every hex digit that follows: written in
  // one piece, the "f" of "fung" would become part of the escape. The two bytes are the UTF-8 form
  // of a u with umlaut.
  std::string path = dir_ +
                     "/Pr\xc3\xbc"
                     "fung.db";
  // The path handed to SQLite must be the same bytes, with no conversion to another character set.
  EXPECT_EQ(path, DbCreator::FileNameForSQLite(nsCString(path)));
  ASSERT_NE(nullptr, Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(path))));
  EXPECT_TRUE(Exists(path));
}

// ---------------------------------------------------------------------------
// Triggers and conflict clauses of the account file.

class AccountFileTest : public DbCreatorTest {
 protected:
  void SetUp() override {
    // Has to come first: it makes the directory in which the account file is created.
    DbCreatorTest::SetUp();
    db_ = Keep(DbCreator::CreateAccountDb(nsCString(dir_ + "/ryx_5.db")));
    ASSERT_NE(nullptr, db_);
  }
  // Owned by the fixture through Keep, so the tests below do not close it.
  sqlite3* db_ = nullptr;
};

TEST_F(AccountFileTest, DeltasRowLivesWhileAnAnnexOrAdvisoryIsLinked) {
  for (const char* table : {"CampaignDeltas", "AdGroupDeltas", "KeywordDeltas", "WebsiteDeltas",
                            "CreativeDeltas", "ImageCreativeDeltas"}) {
    std::string t = table;
    // The value -1 stands for no link. In the steps below the row survives with advisory 12 alone,
    // then with annex 13 alone, then without its base, and goes once annex and advisory are both
    // -1.
    Exec(db_,
         "insert into " + t + " (deltaId, baseId, annexId, advisoryId) values (1, 10, 11, 12)");
    Exec(db_, "update " + t + " set annexId = -1 where deltaId = 1");
    EXPECT_EQ("1", One(db_, "select count(*) from " + t)) << t;
    Exec(db_, "update " + t + " set annexId = 13, advisoryId = -1 where deltaId = 1");
    EXPECT_EQ("1", One(db_, "select count(*) from " + t)) << t;
    // A change of the base link alone never removes the row.
    Exec(db_, "update " + t + " set baseId = -1 where deltaId = 1");
    EXPECT_EQ("1", One(db_, "select count(*) from " + t)) << t;
    Exec(db_, "update " + t + " set annexId = -1 where deltaId = 1");
    EXPECT_EQ("0", One(db_, "select count(*) from " + t)) << t;
  }
}

// Ties an item table to its statistics table and to the column there that holds the item's
// localId.
struct StatsKind {
  const char* items;
  const char* stats;
  const char* id;
};

const StatsKind kStatsKinds[] = {
    {"Campaigns", "CampaignStats", "localCampaignId"},
    {"AdGroups", "AdGroupStats", "localAdGroupId"},
    {"Keywords", "KeywordStats", "localKeywordId"},
    {"Websites", "WebsiteStats", "localWebsiteId"},
    {"Creatives", "CreativeStats", "localCreativeId"},
    {"ImageCreatives", "ImageCreativeStats", "localImageCreativeId"},
};

TEST_F(AccountFileTest, StatisticsGoWithTheirItemAndTheirInterval) {
  // Two intervals and two items give four rows in each statistics table, so a trigger that deletes
  // too much shows up as clearly as one that deletes too little.
  Exec(db_, "insert into StatsIntervals (intervalId) values (1)");
  Exec(db_, "insert into StatsIntervals (intervalId) values (2)");
  for (const StatsKind& k : kStatsKinds) {
    std::string items = k.items, stats = k.stats, id = k.id;
    Exec(db_, "insert into " + items + " (localId) values (7)");
    Exec(db_, "insert into " + items + " (localId) values (8)");
    for (int interval : {1, 2})
      for (int item : {7, 8})
        Exec(db_, "insert into " + stats + " (intervalId, " + id + ", clicks) values (" +
                      std::to_string(interval) + ", " + std::to_string(item) + ", 1)");
    // Deleting item 7 must take its rows in both intervals and leave those of item 8, hence "1|8"
    // and "2|8".
    Exec(db_, "delete from " + items + " where localId = 7");
    EXPECT_EQ((std::vector<std::string>{"1|8", "2|8"}),
              Rows(db_, "select intervalId, " + id + " from " + stats + " order by 1, 2"))
        << stats;
  }
  // Done after all six tables are filled, because the one trigger on StatsIntervals has to empty
  // the interval from each of them.
  Exec(db_, "delete from StatsIntervals where intervalId = 1");
  for (const StatsKind& k : kStatsKinds) {
    EXPECT_EQ((std::vector<std::string>{"2|8"}),
              Rows(db_, std::string("select intervalId, ") + k.id + " from " + k.stats))
        << k.stats;
  }
}

TEST_F(AccountFileTest, StatisticsRowOfTheSameItemAndIntervalIsReplaced) {
  for (const StatsKind& k : kStatsKinds) {
    std::string stats = k.stats, id = k.id;
    // These are plain inserts, so the replacement must come from the conflict clause in the table
    // itself. The second has the same key (1, 7) and turns 5 clicks into 6; the third has another
    // interval and adds a row.
    Exec(db_, "insert into " + stats + " (intervalId, " + id + ", clicks) values (1, 7, 5)");
    Exec(db_, "insert into " + stats + " (intervalId, " + id + ", clicks) values (1, 7, 6)");
    Exec(db_, "insert into " + stats + " (intervalId, " + id + ", clicks) values (2, 7, 9)");
    EXPECT_EQ((std::vector<std::string>{"1|6", "2|9"}),
              Rows(db_, "select intervalId, clicks from " + stats + " order by 1"))
        << stats;
  }
}

TEST_F(AccountFileTest, CountedCodeGoesWhenItsCountFallsToZero) {
  for (std::string table : {"CampaignErrWarn", "AdGroupErrWarn"}) {
    std::string id = table == "CampaignErrWarn" ? "localCampaignId" : "localAdGroupId";
    Exec(db_, "insert into " + table + " (" + id + ", code, count) values (1, 1001, 2)");
    // A second item with the same code shows that the trigger removes the row whose count changed
    // and not every row of that code.
    Exec(db_, "insert into " + table + " (" + id + ", code, count) values (2, 1001, 1)");
    // The same (item, code) again is ignored, keeping the first row.
    Exec(db_, "insert into " + table + " (" + id + ", code, count) values (1, 1001, 9)");
    EXPECT_EQ((std::vector<std::string>{"1|2|", "2|1|"}),
              Rows(db_, "select " + id + ", count, detail from " + table + " order by 1"))
        << table;
    // From 2 to 1 nothing goes, so both rows are still there; the step to 0 below removes the row
    // of item 1 and leaves "2|1001".
    Exec(db_, "update " + table + " set count = 1 where " + id + " = 1");
    EXPECT_EQ("2", One(db_, "select count(*) from " + table)) << table;
    Exec(db_, "update " + table + " set count = 0 where " + id + " = 1");
    EXPECT_EQ((std::vector<std::string>{"2|1001"}),
              Rows(db_, "select " + id + ", code from " + table))
        << table;
  }
}

TEST_F(AccountFileTest, PolicyCodeRowsAreUniquePerDetail) {
  const char* kTables[][2] = {{"KeywordErrWarn", "localKeywordId"},
                              {"WebsiteErrWarn", "localWebsiteId"},
                              {"CreativeErrWarn", "localCreativeId"},
                              {"ImageCreativeErrWarn", "localImageCreativeId"}};
  for (const auto& entry : kTables) {
    std::string table = entry[0], id = entry[1];
    Exec(db_, "insert into " + table + " (" + id + ", code) values (1, 3015)");
    // Has the same key as the row before, as both take the empty default for pcfDetail, and is
    // dropped without an error. The third insert differs in pcfDetail and stays.
    Exec(db_, "insert into " + table + " (" + id + ", code) values (1, 3015)");
    Exec(db_, "insert into " + table + " (" + id + ", code, pcfDetail) values (1, 3015, 'x')");
    // The constant third column closes each line with a separator: two empty details read as "||",
    // and a pcfDetail of x reads as "|x|".
    EXPECT_EQ((std::vector<std::string>{"||", "|x|"}),
              Rows(db_, "select detail, pcfDetail, '' from " + table + " order by pcfDetail"))
        << table;
  }
}

// ---------------------------------------------------------------------------
// Account files of other versions.

void MakeOldAccountFile(const std::string& path, int version) {
  // Makes a file with a Campaigns table of just two columns and one row. A test can thus tell by
  // the row or by the number of columns whether the file was kept or made anew. There must be no
  // such table at |path| yet.
  sqlite3* db = OpenRaw(path);
  Exec(db, "create table Campaigns (localId integer primary key, name)");
  Exec(db, "insert into Campaigns values (1, 'Old')");
  Exec(db, "pragma user_version = " + std::to_string(version));
  sqlite3_close(db);
}

// A real account-shaped database with one row, then damaged by |damage|.
std::string DamagedBytes(const std::string& path, const std::string& damage) {
  // Returns without touching |path|. The other kinds leave the undamaged database there, and the
  // callers write the returned bytes over it.
  if (damage == "text file") return "campaign,bid\nshoes,1.25\n";
  // For "version 0" the version is the whole damage: the file has a table but no version stamp,
  // and its bytes are otherwise valid.
  MakeOldAccountFile(path, damage == "version 0" ? 0 : DbCreator::kSchemaVersion);
  std::string bytes = ReadFile(path);
  // Wipes the 100-byte header that starts every SQLite file and keeps the length and the pages
  // after it, so the file can no longer be recognized as a database.
  if (damage == "header zeroed") bytes.replace(0, 100, std::string(100, '\0'));
  return bytes;
}

TEST_F(DbCreatorTest, OutdatedOrEmptyAccountFileIsRecreatedEmpty) {
  struct Case {
    const char* name;
    // The first case is the last version before kFirstSteppedVersion, the newest one expected to
    // be recreated rather than kept.
    int version;  // -1: a zero-length file.
  } cases[] = {{"unstepped", DbCreator::kFirstSteppedVersion - 1}, {"v1", 1}, {"zero-length", -1}};
  for (const Case& c : cases) {
    std::string path = dir_ + "/ryx_" + c.name + ".db";
    if (c.version < 0)
      WriteFile(path, "");
    else
      MakeOldAccountFile(path, c.version);
    DbCreator::AccountFileReport report;
    sqlite3* db = Keep(DbCreator::CreateAccountDb(nsCString(path), &report));
    ASSERT_NE(nullptr, db) << c.name;
    EXPECT_EQ(DbCreator::AccountFileFate::kRecreated, report.fate) << c.name;
    EXPECT_EQ(DbCreator::kSchemaVersion, DbCreator::GetVersion(db)) << c.name;
    EXPECT_EQ("0", One(db, "select count(*) from Campaigns")) << c.name;
    // The current Campaigns table has 18 columns and the old one had 2, so this shows that the new
    // schema is in place and not merely an emptied old table.
    EXPECT_EQ("18", One(db, "select count(*) from pragma_table_info('Campaigns')")) << c.name;
    // An outdated file is replaced without a copy, in contrast to the damaged files in the next
    // test.
    EXPECT_FALSE(Exists(path + "temp")) << c.name;
  }
}

TEST_F(DbCreatorTest, DamagedAccountFileIsSetAsideWithItsJournalNeverDeleted) {
  const std::vector<std::string> damages = {"text file", "header zeroed", "version 0"};
  for (size_t i = 0; i < damages.size(); ++i) {
    const std::string& damage = damages[i];
    std::string path = dir_ + "/ryx_" + std::to_string(i) + ".db";
    const std::string bytes = DamagedBytes(path, damage);
    WriteFile(path, bytes);
    // A name taken before: the copy goes to the next free one.
    WriteFile(path + "temp", "an older copy");

    DbCreator::AccountFileReport report;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, DbCreator::CreateAccountDb(nsCString(path), &report)) << damage;
    // Ends the capture started above, which has to happen in every round before the next capture
    // can begin.
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(DbCreator::AccountFileFate::kSetAside, report.fate) << damage;
    // "temp" is taken by the older copy, so the number 1 is appended.
    EXPECT_EQ(path + "temp1", std::string(report.set_aside_path)) << damage;
    EXPECT_NE(std::string::npos, said.find("set aside " + path + " as " + path + "temp1")) << said;
    // The same result is expected for all three kinds, including the file without a version stamp
    // that SQLite itself could open.
    EXPECT_EQ(SQLITE_NOTADB, report.sqlite_result) << damage;
    // Compared as a truth value so that a failure does not print the binary content.
    EXPECT_TRUE(bytes == ReadFile(path + "temp1")) << damage;
    EXPECT_EQ("an older copy", ReadFile(path + "temp")) << damage;
    EXPECT_FALSE(Exists(path)) << damage;

    // The name is free again: the next open starts an empty file.
    sqlite3* db = Keep(DbCreator::CreateAccountDb(nsCString(path), &report));
    ASSERT_NE(nullptr, db) << damage;
    EXPECT_EQ(DbCreator::AccountFileFate::kCreated, report.fate) << damage;
    // Checked again after the second open, which must leave the kept copy alone when it starts the
    // new file.
    EXPECT_TRUE(bytes == ReadFile(path + "temp1")) << damage;
  }
}

TEST_F(DbCreatorTest, BusyAccountFileIsLeftAlone) {
  std::string path = dir_ + "/ryx_8.db";
  MakeOldAccountFile(path, DbCreator::kSchemaVersion);
  std::string before = ReadFile(path);

  // A short wait lets the refused open fail quickly. The setting outlives the test, so the old
  // value is put back below.
  int saved = DbCreator::SetBusyTimeoutForTesting(10);
  sqlite3* holder = OpenRaw(path);
  // An exclusive transaction keeps other connections from reading as well, so DbCreator cannot
  // even learn the version. It must report failure and not take the file for damaged or outdated.
  Exec(holder, "begin exclusive");
  EXPECT_EQ(nullptr, DbCreator::CreateAccountDb(nsCString(path)));
  Exec(holder, "rollback");
  sqlite3_close(holder);
  DbCreator::SetBusyTimeoutForTesting(saved);

  EXPECT_EQ(before, ReadFile(path));
  sqlite3* db = Keep(DbCreator::CreateAccountDb(nsCString(path)));
  ASSERT_NE(nullptr, db);
  // With the lock gone the same file opens with its row, which shows that the earlier failure
  // changed nothing.
  EXPECT_EQ("1|Old", One(db, "select localId, name from Campaigns"));
}

TEST_F(DbCreatorTest, ConnectionsWaitForABriefLock) {
  sqlite3* db = Keep(DbCreator::CreateAccountDb(nsCString(dir_ + "/ryx_9.db")));
  ASSERT_NE(nullptr, db);
  sqlite3* other = Keep(DbCreator::CreateAccountDb(nsCString(dir_ + "/ryx_9.db")));
  ASSERT_NE(nullptr, other);
  // Takes the write lock at once, before the other thread exists, so the write on |db| is sure to
  // meet it.
  Exec(other, "begin immediate");
  Exec(other, "insert into Campaigns (localId) values (1)");
  // Taken here because the writer is the test's own thread; inside the lambda the call would give
  // the id of the committer.
  const pid_t writer = CurrentThreadId();
  std::thread committer([other, writer] {
    // Only once the write below sleeps in its wait for the lock.
    EXPECT_TRUE(WaitUntil(
        [writer] {
          // SQLite waits for a lock by sleeping between attempts, so a writer blocked in a sleep
          // call has met the lock. Either of the two system calls can stand behind that sleep.
          const long call = BlockedSyscall(writer);
          return call == SYS_clock_nanosleep || call == SYS_nanosleep;
        },
        "the writer's wait for the lock"));
    // Runs even if the wait above gave up, since that check does not end the function. Otherwise
    // the writer would be left waiting for a lock that nobody releases.
    Exec(other, "commit");
  });
  // Without a busy timeout this write would fail at once with SQLITE_BUSY.
  Exec(db, "insert into Campaigns (localId) values (2)");
  // The thread uses |other| and must be finished before the test goes on; the count then sees both
  // rows.
  committer.join();
  EXPECT_EQ("2", One(db, "select count(*) from Campaigns"));
}

TEST_F(DbCreatorTest, ThreadsCreatingOneAccountFileShareIt) {
  // The user-interface thread and a download writer may both find a new
  // account's file missing; both must end up on one complete file.
  for (int round = 0; round < 20; ++round) {
    // Every round takes a new name, so the file is missing each time and the two threads get
    // another chance to collide.
    std::string path = dir_ + "/ryx_race" + std::to_string(round) + ".db";
    sqlite3* dbs[2] = {nullptr, nullptr};
    // Each thread writes its own element of |dbs|, and both are joined before the elements are
    // read, so no lock is needed.
    std::thread first([&] { dbs[0] = DbCreator::CreateAccountDb(nsCString(path)); });
    std::thread second([&] { dbs[1] = DbCreator::CreateAccountDb(nsCString(path)); });
    first.join();
    second.join();
    // Both are kept before either is asserted; otherwise a failure of one would leave the other
    // open.
    Keep(dbs[0]);
    Keep(dbs[1]);
    ASSERT_NE(nullptr, dbs[0]) << round;
    ASSERT_NE(nullptr, dbs[1]) << round;
    // Written through one connection and read through the other. If one thread had replaced the
    // file of the other, the second connection would not see this row.
    Exec(dbs[0], "insert into Campaigns (localId, name) values (1, 'shared')");
    EXPECT_EQ("shared", One(dbs[1], "select name from Campaigns")) << round;
    EXPECT_EQ(DbCreator::kSchemaVersion, DbCreator::GetVersion(dbs[1])) << round;
  }
  // No file of the creation is left beside the account files.
  std::string listing = dir_ + "/listing";
  // grep ends with a nonzero status when it counts no match, so the printed number is compared and
  // the status of the command is not. The listing file lies in the same directory, but its name
  // does not match.
  std::string command = "ls '" + dir_ + "' | grep -c new- > '" + listing + "'";
  system(command.c_str());
  EXPECT_EQ("0\n", ReadFile(listing));
}

// ---------------------------------------------------------------------------
// Migration of older main files.

struct OldAccount {
  int local_id;
  long long customer_id;
  const char* email;
  const char* lun_email;
};

// An old main file with two accounts, in the shape the given version had:
// up to 36 the e-mails lived in Accounts; 37 added AccountLogins and the
// service's account fields; 38 added companyName.
void MakeOldMainFile(const std::string& path, int version) {
  sqlite3* db = OpenRaw(path);
  // The password column of these versions has no counterpart in the current main schema. The
  // currency and the two e-mail columns are what the migrated rows are later checked for.
  if (version <= 36) {
    Exec(db,
         "create table Accounts (localId integer primary key, accountEmail, lunEmail, "
         "password, currencyCode)");
    Exec(db, "insert into Accounts values (4, 'a@x.test', '', 'secret', 'USD')");
    Exec(db, "insert into Accounts values (9, 'b@x.test', 'm@x.test', '', 'EUR')");
  } else {
    // The column comes before timeZoneId, and the inserts below name no columns, so the value has
    // to be put in at the same place.
    std::string company = version >= 38 ? "companyName, " : "";
    Exec(db,
         "create table Accounts (localId integer primary key, customerId integer, "
         "languagePreference, currencyCode, optInContent integer, optInSearch integer, "
         "description, promotionsEnabled integer, primaryBusinessCategory, " +
             company +
             "timeZoneId, timeZoneEffectiveDate integer, hasUpdates integer, "
             "lastDownload integer, currentStatsInterval integer)");
    std::string values_company = version >= 38 ? "'Acme', " : "";
    // The last three values, 2, 1234 and 7, are chosen to differ from what a migrated row must
    // show, so that their reset can be seen.
    Exec(db, "insert into Accounts values (4, 111, 'en', 'USD', 0, 1, 'd4', 1, 'shoes', " +
                 values_company + "'Europe/Berlin', 20080101, 2, 1234, 7)");
    Exec(db, "insert into Accounts values (9, 222, 'de', 'EUR', 1, 0, 'd9', 0, 'hats', " +
                 values_company + "'UTC', 0, 1, 99, 3)");
    Exec(db,
         "create table AccountLogins (localId integer primary key, localAccountId integer, "
         "accountEmail unique, lunEmail)");
    // The login ids 20, 21 and 25 leave gaps, which makes the renumbering to 1, 2 and 3 visible.
    // Account 9 has two logins, so logins cannot be matched one to one with accounts.
    Exec(db, "insert into AccountLogins values (20, 4, 'a@x.test', '')");
    Exec(db, "insert into AccountLogins values (21, 9, 'b@x.test', 'm@x.test')");
    Exec(db, "insert into AccountLogins values (25, 9, 'c@x.test', '')");
    Exec(db,
         "create table AccountUploadState (localAccountId integer primary key, "
         "operation integer, status integer, error integer, updateSuggested integer, "
         "totalToProcess integer)");
    // Present so that ExpectMigrated can show that upload state is not carried over.
    Exec(db, "insert into AccountUploadState values (4, 1, 2, -1, 0, 10)");
  }
  Exec(db, "pragma user_version = " + std::to_string(version));
  sqlite3_close(db);
}

// Fixes the order of the 15 columns in the expected strings below; a change here has to be made in
// those strings too.
const char kAccountColumns[] =
    "select localId, customerId, languagePreference, currencyCode, optInContent, optInSearch, "
    "description, promotionsEnabled, primaryBusinessCategory, companyName, timeZoneId, "
    "timeZoneEffectiveDate, hasUpdates, lastDownload, currentStatsInterval from Accounts "
    "order by localId";

void ExpectMigrated(sqlite3* db, int version) {
  // Ends only this helper, not the calling test. A caller that goes on to close a null connection
  // does no harm, as SQLite ignores it.
  ASSERT_NE(nullptr, db) << version;
  EXPECT_EQ(DbCreator::kSchemaVersion, DbCreator::GetVersion(db));
  std::vector<std::string> accounts, logins;
  if (version <= 36) {
    // These versions knew only the local id and the currency. The rest is filled in: -1 for the
    // customer id and the statistics interval, 1 for both opt-ins, 0 for the other numbers and
    // empty strings, not nulls, for the texts.
    accounts = {"4|-1||USD|1|1||0||||0|0|0|-1", "9|-1||EUR|1|1||0||||0|0|0|-1"};
    logins = {"1|4|a@x.test|", "2|9|b@x.test|m@x.test"};
  } else {
    // Version 37 has no company name to copy, and the new column must then be empty and not null.
    std::string company = version >= 38 ? "Acme" : "";
    // The service's fields come over unchanged, while the last three are reset: for account 4, 2,
    // 1234 and 7 become 0, 0 and -1.
    accounts = {"4|111|en|USD|0|1|d4|1|shoes|" + company + "|Europe/Berlin|20080101|0|0|-1",
                "9|222|de|EUR|1|0|d9|0|hats|" + company + "|UTC|0|0|0|-1"};
    logins = {"1|4|a@x.test|", "2|9|b@x.test|m@x.test", "3|9|c@x.test|"};
  }
  EXPECT_EQ(accounts, Rows(db, kAccountColumns)) << version;
  EXPECT_EQ(logins, Rows(db,
                         "select localId, localAccountId, accountEmail, lunEmail "
                         "from AccountLogins order by localId"))
      << version;
  EXPECT_EQ("0", One(db, "select count(*) from AccountUploadState")) << version;
  EXPECT_EQ("0", One(db, "select count(*) from GlobalImages")) << version;
  // A migrated file has to match a newly created one in full, indexes and unique keys included.
  ExpectSchema(db, ExpectedMainTables(), ExpectedMainIndexes(), {}, ExpectedMainUniqueKeys());
  // The old file is detached again.
  EXPECT_EQ((std::vector<std::string>{"main"}), Rows(db, "select name from pragma_database_list"));
}

TEST_F(DbCreatorTest, OlderMainFilesMigrateWithTheirAccounts) {
  // Covers both sides of each change of shape: e-mails still in Accounts at 20 and 36, no company
  // name at 37, and the full account columns from 38 on.
  for (int version : {20, 36, 37, 38, 40, 41}) {
    MakeOldMainFile(main_path_, version);
    sqlite3* db = DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_));
    ExpectMigrated(db, version);
    sqlite3_close(db);
    // After a successful migration the old file, moved aside for the time of the port, is gone.
    EXPECT_FALSE(Exists(main_path_ + "temp")) << version;
    // Clears the name for the next round, which builds its old file at the same path.
    ASSERT_EQ(0, unlink(main_path_.c_str()));
  }
}

TEST_F(DbCreatorTest, QuoteInTheProfilePathIsHarmless) {
  // The quote would end an SQL string literal and the rest would run as a statement, if the path
  // were pasted into SQL text as it is.
  std::string dir = dir_ + "/it's'; detach old; --";
  ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
  std::string path = dir + "/ryx.db";
  MakeOldMainFile(path, 40);
  sqlite3* db = Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(path)));
  ExpectMigrated(db, 40);
  EXPECT_FALSE(Exists(path + "temp"));
}

TEST_F(DbCreatorTest, FailedPortRestoresTheOldFile) {
  // A version 40 file whose logins table is gone: the port cannot finish.
  MakeOldMainFile(main_path_, 40);
  sqlite3* raw = OpenRaw(main_path_);
  Exec(raw, "drop table AccountLogins");
  sqlite3_close(raw);
  // Read after the table was dropped, so it holds the exact bytes the failed attempt has to put
  // back.
  std::string before = ReadFile(main_path_);

  EXPECT_EQ(nullptr, DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  EXPECT_EQ(before, ReadFile(main_path_));
  // The old file is back under its own name, not left under the name it had during the attempt.
  EXPECT_FALSE(Exists(main_path_ + "temp"));
}

TEST_F(DbCreatorTest, PortNeverOverwritesAnEarlierSetAsideFile) {
  // Occupies the first two names for a file set aside, so the port has to pick a third.
  WriteFile(main_path_ + "temp", "left from an earlier attempt");
  WriteFile(main_path_ + "temp1", "and another");
  MakeOldMainFile(main_path_, 38);
  sqlite3* db = Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  ExpectMigrated(db, 38);
  EXPECT_EQ("left from an earlier attempt", ReadFile(main_path_ + "temp"));
  EXPECT_EQ("and another", ReadFile(main_path_ + "temp1"));
  // The third name was needed only during the port. The two earlier files stay, but the one this
  // port set aside is removed.
  EXPECT_FALSE(Exists(main_path_ + "temp2"));
}

TEST_F(DbCreatorTest, EmptyMainFileIsSetAsideAndReplaced) {
  WriteFile(main_path_, "");
  sqlite3* db = Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  ASSERT_NE(nullptr, db);
  EXPECT_EQ(DbCreator::kSchemaVersion, DbCreator::GetVersion(db));
  EXPECT_EQ("0", One(db, "select count(*) from Accounts"));
  // The empty file is kept, unlike an old file whose accounts were carried over and unlike an
  // empty account file, which is replaced without a copy.
  EXPECT_TRUE(Exists(main_path_ + "temp"));
}

TEST_F(DbCreatorTest, DamagedMainFileIsKeptAsideAndNotReadAsAnEmptyStore) {
  for (const std::string damage : {"text file", "header zeroed", "version 0"}) {
    // Leaves an account-shaped database at the main path, which the next line overwrites with the
    // damaged bytes. Building it works in every round because the previous one left nothing at
    // that path.
    const std::string bytes = DamagedBytes(main_path_, damage);
    WriteFile(main_path_, bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(nullptr, DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_))) << damage;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, said.find("the main file " + main_path_ + " is damaged; its " +
                                           "bytes were kept in " + main_path_ + "temp"))
        << said;
    // No main file that would read as a store without accounts.
    EXPECT_FALSE(Exists(main_path_)) << damage;
    EXPECT_TRUE(bytes == ReadFile(main_path_ + "temp")) << damage;
    // Frees the name, so that the next round's copy is again called "temp" and not "temp1".
    ASSERT_EQ(0, unlink((main_path_ + "temp").c_str()));
  }
}

TEST_F(DbCreatorTest, SetAsideTakesTheJournalAlongOrMovesNothing) {
  const std::string path = dir_ + "/ryx_3.db";
  // Plain text will do, since SetAside is only asked to move files and not to open them.
  WriteFile(path, "file");
  WriteFile(path + "-journal", "journal");
  nsCString aside;
  ASSERT_TRUE(DbCreator::SetAside(nsCString(path), &aside));
  EXPECT_EQ(path + "temp", std::string(aside));
  EXPECT_EQ("file", ReadFile(path + "temp"));
  // SQLite finds a journal by the name of its database plus "-journal". Moved under any other
  // name, it could no longer roll back an unfinished change in the copy.
  EXPECT_EQ("journal", ReadFile(path + "temp-journal"));
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(path + "-journal"));

  // A stray journal under the next free name would be rolled into the
  // copy: nothing moves.
  WriteFile(path, "file 2");
  // "temp" is still taken by the first copy, so "temp1" is the next name, and the stray journal
  // already waits beside it.
  WriteFile(path + "temp1-journal", "stray");
  EXPECT_FALSE(DbCreator::SetAside(nsCString(path), &aside));
  EXPECT_EQ("file 2", ReadFile(path));
  EXPECT_FALSE(Exists(path + "temp1"));
}

TEST_F(DbCreatorTest, BusyMainFileIsLeftAlone) {
  MakeOldMainFile(main_path_, 40);
  // Taken before the lock, as the reference for the comparison after the refused open.
  std::string before = ReadFile(main_path_);

  int saved = DbCreator::SetBusyTimeoutForTesting(10);
  sqlite3* holder = OpenRaw(main_path_);
  // Keeps other connections from reading the version, so DbCreator has no ground yet for starting
  // a migration.
  Exec(holder, "begin exclusive");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(nullptr, DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  // Not even moved aside for an attempt.
  EXPECT_EQ(std::string::npos,
            ::testing::internal::GetCapturedStderr().find("migrating data to new db file"));
  EXPECT_FALSE(Exists(main_path_ + "temp"));
  Exec(holder, "rollback");
  sqlite3_close(holder);
  DbCreator::SetBusyTimeoutForTesting(saved);

  EXPECT_EQ(before, ReadFile(main_path_));
  sqlite3* db = Keep(DbCreator::CreateOpenOrMigrateDb(nsCString(main_path_)));
  // Once the lock is released, the same file migrates in full, accounts and logins included.
  ExpectMigrated(db, 40);
}

}  // namespace
