// Runs the archive and sharing importers on arbitrary bytes against a small
// real account file. Every input starts from the same file, put back with
// SQLite's backup API from a copy made at start-up, with an earlier import's
// proposal waiting. Then:
//   - a refused input leaves every row and the account's updates mark as
//     they were;
//   - an accepted one adds only proposal rows (states 13-17) and Deltas rows
//     or links to them, and changes no row in states 1-12 (but for the
//     contains-update marks of the containers that got a proposal);
//   - the file passes SQLite's integrity check.
// A broken rule aborts, so that the engine keeps the input.
//
// With RYX_IMPORTER_SEEDS set to a folder, the first run writes there the
// data.xml of an archive and of a sharing file of the account after a few
// edits: the committed corpus was made so.
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "platform/local_file.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"

namespace {

// The order must match kDeltaTables: CheckOnlyProposalsAdded walks both arrays with one index.
const char* const kItemTables[] = {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"};
const char* const kDeltaTables[] = {"CampaignDeltas", "AdGroupDeltas", "KeywordDeltas",
                                    "WebsiteDeltas", "CreativeDeltas"};

// A plain function and not assert, since callers pass calls with side effects as |ok|; these must
// run in every build.
void Check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "importer fuzzer: %s\n", rule);
  abort();
}

// The first column of the first row. A failed query or an empty result gives -1, so a check that
// expects a count of 0 also fails when its SQL is broken.
int64_t Int(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return value;
}

// Empty for a failed query, no row, or a NULL value, which has to be tested because a std::string
// cannot be assigned from a null pointer.
std::string Text(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0)) {
    value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  }
  sqlite3_finalize(stmt);
  return value;
}

bool Exec(sqlite3* db, const std::string& sql) {
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Copies the whole of |from| over |to|.
bool CopyDatabase(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) return false;
  // -1 copies all pages in one step. Only SQLITE_DONE means a complete copy; SQLITE_OK would mean
  // pages remain, and a busy or locked database gives its own code.
  int rc = sqlite3_backup_step(backup, -1);
  sqlite3_backup_finish(backup);
  return rc == SQLITE_DONE;
}

// A table's columns, but for the contains-update mark an import sets on the
// containers of its proposals.
std::string Columns(sqlite3* db, const std::string& table) {
  std::string columns;
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, ("pragma main.table_info(" + table + ")").c_str(), -1, &stmt, nullptr);
  while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    if (name == "containsUpdate") continue;
    columns += (columns.empty() ? "" : ", ") + name;
  }
  sqlite3_finalize(stmt);
  return columns;
}

// The account under test and its scratch folder. The constructor builds the account and takes the
// pristine copy once; RunOne then starts each input by laying that copy over the live file. The
// checks read the copy through the schema name p, which is attached only while RunOne compares.
class Account {
 public:
  Account() {
    const char* tmp = getenv("TMPDIR");
    // mkdtemp replaces the six X in place, hence the writable string whose buffer is handed over.
    // An empty TMPDIR counts as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/importer_fuzz_XXXXXX";
    Check(mkdtemp(&pattern[0]) != nullptr, "no scratch folder");
    dir_ = pattern;
    db_.reset(new Database((dir_ + "/ryx.db").c_str()));
    AccountItem account;
    account.Init("me@example.com");
    account.set_customer_id(5150);
    // The account has to be stored before it is made current; only then is its own database file
    // expected to be open, which the check after SetCurrentAccount confirms.
    Check(db_->statements()->InsertAccount(&account) >= 0, "no account");
    db_->SetCurrentAccount(account.login_id());
    Check(RawConnections::Account(*db_) != nullptr, "no account file");
    Fill();
    // Copied after Fill, so that the copy holds the earlier proposal, and before WriteSeeds, whose
    // edits must not get into it.
    Check(sqlite3_open((dir_ + "/pristine.db").c_str(), &pristine_) == SQLITE_OK &&
              CopyDatabase(RawConnections::Account(*db_), pristine_),
          "no pristine copy");
    if (const char* seeds = getenv("RYX_IMPORTER_SEEDS")) WriteSeeds(seeds);
  }

  ~Account() {
    // The databases go before the folder that holds their files.
    db_.reset();
    sqlite3_close(pristine_);
    if (std::system(("rm -rf '" + dir_ + "'").c_str()) != 0) std::perror("rm");
  }

  // The copy covers the account file only. The updates mark is kept in the Accounts table of the
  // main file and in the account object, so both are set back by hand; without that, one input's
  // mark would carry over to the next.
  void Restore() {
    Check(CopyDatabase(pristine_, RawConnections::Account(*db_)), "restore failed");
    AccountItem* account = db_->mutable_account();
    account->set_has_updates(UPDATES_PROPOSALS);
    db_->statements()->UpdateAccount(account);
  }

  // Checks one input from start to end. It restores first and not last, so that the result does
  // not depend on the inputs before it.
  void RunOne(const uint8_t* data, size_t size) {
    Restore();
    std::string path = dir_ + "/input";
    {
      // The inner scope closes the stream, so that all bytes are in the file before the import
      // opens it. Truncating keeps the tail of a longer earlier input out.
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    nsCOMPtr<nsIFile> file;
    Check(NS_SUCCEEDED(NS_NewNativeLocalFile(nsCString(path), getter_AddRefs(file))), "no file");
    nsresult rv = RyxImport::Import(file, nullptr, db_.get());
    // Asked before the result is looked at: a refused import must have closed its transactions
    // just like an accepted one.
    Check(db_->transaction_depth() == 0, "a transaction stays open");
    sqlite3* db = RawConnections::Account(*db_);
    Check(Text(db, "pragma integrity_check") == "ok", "integrity check");
    // Attaching the copy lets one statement compare main.X with p.X. AddedRows and both checks
    // below need it.
    Check(Exec(db, "attach database '" + dir_ + "/pristine.db' as p"), "attach");
    // An import that proposed nothing is rolled back like a refused one.
    if (NS_FAILED(rv) || AddedRows(db) == 0) {
      CheckUnchanged(db);
    } else {
      CheckOnlyProposalsAdded(db);
    }
    // The connection lives on to the next input, whose attach would fail if the name p were still
    // taken.
    Check(Exec(db, "detach database p"), "detach");
    // The import may change the mark; the stored value and the one in memory have to end up the
    // same.
    Check(MainFileMark() == db_->account().has_updates(), "the marks disagree");
  }

 private:
  // One campaign of each targeting kind with ad groups, keywords of both
  // signs, websites, text ads and campaign negatives; a local edit, a new
  // keyword, and a proposal of an earlier import.
  void Fill() {
    Statements* s = db_->statements();
    // The plain rows go in as one transaction, ended by TryEnd below. The scheduled edit and the
    // new keyword come after it, because they need the stored rows.
    db_->Begin();
    int32_t shoes = AddCampaign(s, 101, "Shoes", "de,en");
    // Letters outside ASCII and XML markup characters in a name, together with an empty language
    // list; the quotes and the tab further down do the same for keywords and headlines.
    int32_t hats = AddCampaign(s, 102, "Hüte & <Mützen>", "");
    int32_t boots = AddAdGroup(s, shoes, 101, 201, "boots");
    int32_t caps = AddAdGroup(s, hats, 102, 202, "caps");
    // A campaign negative: no ad group (-1), the local id of the campaign, and 101, the campaign's
    // own id, as parent.
    AddKeyword(s, -1, shoes, 101, 301, "cheap", true);
    AddKeyword(s, boots, -1, 201, 302, "red boots", false);
    AddKeyword(s, boots, -1, 201, 303, "blue \"boots\"", false);
    AddKeyword(s, boots, -1, 201, 304, "used", true);
    AddKeyword(s, caps, -1, 202, 305, "wool caps", false);
    AddWebsite(s, boots, -1, 201, 401, "shoes.example", false);
    AddWebsite(s, -1, shoes, 101, 402, "spam.example", true);
    AddCreative(s, boots, 201, 501, "Boots on sale");
    AddCreative(s, caps, 202, 502, "Caps\tfor all");
    RyxKeywordItem earlier;
    earlier.set_local_ad_group_id(caps);
    earlier.set_ad_group_id(202);
    earlier.set_text("proposed earlier");
    // Inserted directly in a proposal state, without an edit behind it. This is the waiting
    // proposal that a refused import must leave in place.
    earlier.set_state(PROPOSED_NEW);
    earlier.Insert(s);
    Check(db_->TryEnd(false), "fill failed");
    RyxKeywordItem edited;
    // AddKeyword does not return the local id, so the row is found again by the keyword id it was
    // given.
    edited.set_local_id(
        Int(RawConnections::Account(*db_), "select localId from Keywords where keywordId = 303"));
    Check(edited.FillFromLocalId(s), "no keyword to edit");
    // AddKeyword stored 2000000, so this is a real change and the edit must make a row, which
    // made_id > 0 confirms.
    edited.set_max_cpc(3000000);
    Check(db_->ScheduleEdit(&edited).made_id > 0, "edit failed");
    RyxKeywordItem added;
    added.set_local_ad_group_id(boots);
    added.set_ad_group_id(201);
    added.set_text("new boots");
    Check(db_->ScheduleNew(&added) > 0, "new failed");
  }

  // Returns the local id from Insert. Children need it as well as |id|: they link to the parent's
  // row by local id and also carry the parent's own id.
  int32_t AddCampaign(Statements* s, int32_t id, const char* name, const char* languages) {
    RyxCampaignItem campaign;
    campaign.set_campaign_id(id);
    campaign.set_name(name);
    campaign.set_daily_budget(5000000);
    campaign.set_start_date(20240101);
    campaign.set_end_date(20371231);
    campaign.set_languages(languages);
    campaign.set_state(NORMAL);
    return campaign.Insert(s);
  }

  int32_t AddAdGroup(Statements* s, int32_t campaign, int32_t campaign_id, int32_t id,
                     const char* name) {
    RyxAdGroupItem ad_group;
    ad_group.set_ad_group_id(id);
    ad_group.set_local_campaign_id(campaign);
    ad_group.set_campaign_id(campaign_id);
    ad_group.set_name(name);
    ad_group.set_max_cpc(1000000);
    ad_group.set_state(NORMAL);
    return ad_group.Insert(s);
  }

  // |ad_group| -1 makes a campaign negative of |campaign|.
  void AddKeyword(Statements* s, int32_t ad_group, int32_t campaign, int32_t parent_id, int32_t id,
                  const char* text, bool negative) {
    RyxKeywordItem keyword;
    keyword.set_criterion_id(id);
    keyword.set_local_ad_group_id(ad_group);
    keyword.set_local_campaign_id(campaign);
    // The sign of |ad_group| alone decides the level, so callers pass -1 for exactly one of
    // |ad_group| and |campaign|. It also decides whether |parent_id| is stored as the campaign's
    // id or the ad group's.
    keyword.set_campaign_negative(ad_group < 0);
    if (ad_group < 0) {
      keyword.set_campaign_id(parent_id);
    } else {
      keyword.set_ad_group_id(parent_id);
    }
    keyword.set_text(text);
    keyword.set_match_type(1);
    keyword.set_negative(negative);
    // Negatives carry no bid.
    keyword.set_max_cpc(negative ? 0 : 2000000);
    keyword.set_state(NORMAL);
    keyword.Insert(s);
  }

  // Follows the same rules as AddKeyword for the level and |parent_id|, with a CPM bid in place of
  // the CPC.
  void AddWebsite(Statements* s, int32_t ad_group, int32_t campaign, int32_t parent_id, int32_t id,
                  const char* url, bool negative) {
    RyxWebsiteItem website;
    website.set_criterion_id(id);
    website.set_local_ad_group_id(ad_group);
    website.set_local_campaign_id(campaign);
    website.set_campaign_negative(ad_group < 0);
    if (ad_group < 0) {
      website.set_campaign_id(parent_id);
    } else {
      website.set_ad_group_id(parent_id);
    }
    website.set_negative(negative);
    website.set_url(url);
    website.set_max_cpm(negative ? 0 : 1500000);
    website.set_state(NORMAL);
    website.Insert(s);
  }

  void AddCreative(Statements* s, int32_t ad_group, int32_t ad_group_id, int32_t id,
                   const char* headline) {
    RyxCreativeItem creative;
    creative.set_creative_id(id);
    creative.set_local_ad_group_id(ad_group);
    creative.set_ad_group_id(ad_group_id);
    creative.set_headline(headline);
    creative.set_description1("Line one");
    creative.set_description2("Line two");
    creative.set_display_url("shop.example");
    creative.set_destination_url("https://shop.example/");
    creative.set_state(NORMAL);
    creative.Insert(s);
  }

  // The mark as stored in the main file, read past the account object, so that RunOne can compare
  // the two.
  int MainFileMark() {
    return static_cast<int>(
        Int(RawConnections::Main(*db_), "select hasUpdates from Accounts where localId = " +
                                            std::to_string(db_->account().local_id())));
  }

  // Counts rows whose localId the copy does not have, over the five item tables: ids 1 to 8 in the
  // copy and 1 to 10 now give 2. Rows changed in place or removed do not count. Needs p attached.
  int64_t AddedRows(sqlite3* db) {
    int64_t rows = 0;
    for (const char* t : kItemTables) {
      rows += Int(db, std::string("select count(*) from main.") + t +
                          " where localId not in (select localId from p." + t + ")");
    }
    return rows;
  }

  // Every table of the account file as in the copy, and the earlier
  // proposal still waiting.
  void CheckUnchanged(sqlite3* db) {
    // Restore set this value just before the import, so any other value was put there by the
    // import.
    Check(db_->account().has_updates() == UPDATES_PROPOSALS, "the earlier proposals are hidden");
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "select name from main.sqlite_master where type = 'table'", -1, &stmt,
                       nullptr);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
      std::string table = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // SQLite's own AUTOINCREMENT counters, not account data.
      if (table == "sqlite_sequence") continue;
      // One direction finds rows that were added, the other rows that are missing; a changed row
      // shows up in both, once as new and once as old. EXCEPT treats two NULLs as equal, so empty
      // columns raise no false alarm.
      std::string both = "select * from main." + table + " except select * from p." + table;
      std::string back = "select * from p." + table + " except select * from main." + table;
      Check(Int(db, "select count(*) from (" + both + ")") == 0 &&
                Int(db, "select count(*) from (" + back + ")") == 0,
            ("a refused or empty import changed " + table).c_str());
    }
    sqlite3_finalize(stmt);
  }

  // Compares table by table. Proposals that already waited in the copy are left out of the row
  // comparison, so an accepted import is free to replace them.
  void CheckOnlyProposalsAdded(sqlite3* db) {
    for (size_t i = 0; i < sizeof(kItemTables) / sizeof(kItemTables[0]); ++i) {
      std::string t = kItemTables[i], d = kDeltaTables[i];
      // Both sides select the same named columns, because select * would include containsUpdate,
      // which an import may set on a container.
      std::string columns = Columns(db, t);
      // Rows of the copy in states 1-12 are all still there as they were,
      // and no row in those states was added.
      std::string kept = "select " + columns + " from p." + t + " where state between 1 and 12";
      // Both directions are needed. A row moved from state 3 to 14 is missing from |now| and fails
      // the first count; one moved from 14 to 3 is missing from |kept| and fails the second.
      std::string now = "select " + columns + " from main." + t + " where state between 1 and 12";
      Check(Int(db, "select count(*) from (" + kept + " except " + now + ")") == 0 &&
                Int(db, "select count(*) from (" + now + " except " + kept + ")") == 0,
            ("an import changed a row of " + t).c_str());
      // Rows added are proposals.
      std::string added = "select localId from main." + t +
                          " where localId not in (select localId from p." + t + ")";
      Check(Int(db, "select count(*) from main." + t + " where localId in (" + added +
                        ") and state not between 13 and 17") == 0,
            ("an import added a row outside the proposal states to " + t).c_str());
      // Deltas rows are kept, and added or changed ones link a new proposal.
      Check(Int(db, "select count(*) from p." + d +
                        " where deltaId not in (select deltaId from "
                        "main." +
                        d + ")") == 0,
            ("an import dropped a row of " + d).c_str());
      // A Deltas row that is new or differs from the copy must have a row added by this import as
      // its advisoryId, and one that existed before must keep its baseId and annexId. If the copy
      // has delta 7 with base 3 and no advisory, the same row with advisory 12 passes when 12 was
      // added, but fails if the base became 4. "is not" compares NULLs as values, where <> would
      // give NULL and miss the change.
      Check(Int(db, "select count(*) from (select * from main." + d + " except select * from p." +
                        d + ") m where m.advisoryId not in (" + added +
                        ") or exists (select 1 from p." + d +
                        " q where q.deltaId = m.deltaId and "
                        "(q.baseId is not m.baseId or q.annexId is not m.annexId))") == 0,
            ("an import changed a link of " + d).c_str());
    }
  }

  // Edits the live account so that the exported files contain changes, then puts it back. The
  // pristine copy must exist by then, since the closing Restore relies on it.
  void WriteSeeds(const std::string& folder) {
    Statements* s = db_->statements();
    RyxCampaignItem campaign;
    campaign.set_local_id(
        Int(RawConnections::Account(*db_), "select localId from Campaigns where campaignId = 101"));
    Check(campaign.FillFromLocalId(s), "no campaign");
    // Fill stored "de,en" and 5000000, so both fields differ from the base row.
    campaign.set_languages("en,fr");
    campaign.set_daily_budget(7000000);
    Check(db_->ScheduleEdit(&campaign).made_id > 0, "campaign edit failed");
    RyxKeywordItem keyword;
    keyword.set_local_id(
        Int(RawConnections::Account(*db_), "select localId from Keywords where keywordId = 302"));
    Check(keyword.FillFromLocalId(s), "no keyword");
    Check(db_->ScheduleDelete(&keyword) >= 0, "delete failed");
    const struct {
      int format;
      const char* name;
    } exports[] = {{2, "archive"}, {3, "sharing"}};
    for (const auto& e : exports) {
      std::string zip = dir_ + "/" + e.name + ".zip";
      nsCOMPtr<nsIFile> file;
      Check(NS_SUCCEEDED(NS_NewNativeLocalFile(nsCString(zip), getter_AddRefs(file))), "no file");
      Check(NS_SUCCEEDED(RyxExport::Export(e.format, file, db_.get(), -1, -1, false)),
            "export failed");
      // unzip -p prints just the named entry. The seeds are bare XML, so that mutations hit the
      // document and not compressed bytes.
      std::string unzip = "unzip -p '" + zip + "' data.xml > '" + folder + "/" + e.name + ".xml'";
      Check(std::system(unzip.c_str()) == 0, "unzip failed");
    }
    // Takes back the campaign edit and the keyword deletion made above.
    Restore();
  }

  std::string dir_;
  std::unique_ptr<Database> db_;
  // Stays open for the whole run as the source of every Restore; RunOne attaches the same file by
  // its path.
  sqlite3* pristine_ = nullptr;
};

Account* account = nullptr;

// The scratch folder goes when the run ends.
void DropAccount() { delete account; }

}  // namespace

// The account is built on the first input and kept, since only its contents need resetting between
// inputs. When a Check aborts, atexit handlers do not run, so the scratch folder with the
// offending input stays on disk.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!account) {
    account = new Account();
    std::atexit(DropAccount);
  }
  account->RunOne(data, size);
  return 0;
}
