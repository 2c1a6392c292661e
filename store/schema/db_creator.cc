#include "store/schema/db_creator.h"

#include <sqlite3.h>

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/nspr.h"
#include "store/base/collation.h"
#include "store/base/leftover_file.h"
#include "store/schema/store_file_name.h"

const char DbCreator::kCreateMainTables[] =
    "pragma auto_vacuum = 1;\n"
    "begin;\n"
    "create table Accounts (localId integer primary key, customerId integer, "
    "languagePreference, currencyCode, optInContent integer, optInSearch integer, "
    "description, promotionsEnabled integer, primaryBusinessCategory, companyName, "
    "timeZoneId, timeZoneEffectiveDate integer, hasUpdates integer, "
    "lastDownload integer, currentStatsInterval integer);\n"
    "create index customeridindex on Accounts(customerId);\n"
    "create table AccountLogins (localId integer primary key, localAccountId integer, "
    "accountEmail unique, lunEmail);\n"
    "create table AccountUploadState (localAccountId integer primary key, "
    "operation integer, status integer, error integer, updateSuggested integer, "
    "totalToProcess integer);\n"
    "create table GlobalImages (globalImageId integer primary key, data, "
    "imageUrl unique, name, type integer, width, height);\n"
    "commit;\n";

// The look-up indexes of the criterion tables, written once for the schema
// and for the bulk load that builds them after its rows.
#define RYX_KEYWORDS_BY_AD_GROUP \
  "create index if not exists klocaladgroupindex on Keywords (localadgroupid, text);\n"
#define RYX_KEYWORDS_BY_SERVICE_ID \
  "create index if not exists kremoteindex on Keywords (keywordId, adGroupId);\n"
#define RYX_KEYWORDS_BY_CAMPAIGN \
  "create index if not exists cnegremoteindex on Keywords (localcampaignid, text);\n"
#define RYX_WEBSITES_BY_AD_GROUP \
  "create index if not exists wlocaladgroupindex on Websites (localadgroupid, url);\n"
#define RYX_WEBSITES_BY_SERVICE_ID \
  "create index if not exists wremoteindex on Websites (websiteId, adGroupId);\n"
#define RYX_WEBSITES_BY_CAMPAIGN \
  "create index if not exists wcnegremoteindex on Websites (localcampaignid, url);\n"

// The link of a child copied under a moved ad group to the row it was
// copied from (originId, -1 for none): an index over the few linked rows,
// and a trigger that drops a link when its origin row goes, so that a
// local id SQLite gives out again never names a stranger's copy.
#define RYX_ORIGIN_LINK(table, prefix)                                          \
  "create index if not exists " prefix "originindex on " table                  \
  " (originId) "                                                                \
  "where originId >= 0;\n"                                                      \
  "create trigger if not exists " prefix "origintrigger after delete on " table \
  " begin update " table                                                        \
  " set originId = -1 where originId = old.localId and "                        \
  "originId >= 0; end;\n"
#define RYX_ORIGIN_LINKS           \
  RYX_ORIGIN_LINK("Keywords", "k") \
  RYX_ORIGIN_LINK("Websites", "w") RYX_ORIGIN_LINK("Creatives", "cr")

// The rows in a proposal state (13 to 17), which imports write and the user
// accepts or rejects: in most files few or none. Every command that finds
// no updates mark asks whether an account holds any, so each item table
// keeps them in an index of their own. Rows in other states stay out of
// it: a download or an edit pays only the test of the state. The probe's
// query repeats the condition as written, or SQLite would not use them.
#define RYX_PROPOSAL_ROW_INDEXES                                     \
  "create index if not exists cproposalindex on Campaigns (state) "  \
  "where state between 13 and 17;\n"                                 \
  "create index if not exists agproposalindex on AdGroups (state) "  \
  "where state between 13 and 17;\n"                                 \
  "create index if not exists kproposalindex on Keywords (state) "   \
  "where state between 13 and 17;\n"                                 \
  "create index if not exists wproposalindex on Websites (state) "   \
  "where state between 13 and 17;\n"                                 \
  "create index if not exists crproposalindex on Creatives (state) " \
  "where state between 13 and 17;\n"
// Likewise the rows waiting for upload (states 3 to 9), which an upload and
// its preview look for in every item table. The condition is a range, which
// an insert tests in two comparisons (a list of the states would cost every
// insert a temporary table); the candidate queries repeat it beside their
// list of states, or SQLite would not use the indexes. States 6 and 8, the
// old halves of moves, are in it too: as few as the moves.
#define RYX_PENDING_ROW_INDEXES                                     \
  "create index if not exists cpendingindex on Campaigns (state) "  \
  "where state between 3 and 9;\n"                                  \
  "create index if not exists agpendingindex on AdGroups (state) "  \
  "where state between 3 and 9;\n"                                  \
  "create index if not exists kpendingindex on Keywords (state) "   \
  "where state between 3 and 9;\n"                                  \
  "create index if not exists wpendingindex on Websites (state) "   \
  "where state between 3 and 9;\n"                                  \
  "create index if not exists crpendingindex on Creatives (state) " \
  "where state between 3 and 9;\n"

const char DbCreator::kCreateAccountTables[] =
    "pragma auto_vacuum = 1;\n"
    "begin;\n"
    "create table Campaigns (localId integer primary key, campaignId integer, name, "
    "dailyBudget integer, startDate integer, endDate integer, optInContent integer, "
    "optInSearch integer, status integer, state integer, languages, countries, "
    "complexGeoTarget integer, changeCount integer default 0, "
    "containsUpdate integer default 0, comment default '', "
    "enableContentBids integer, targeting integer);\n"
    "create table AdGroups (localId integer primary key, adGroupId integer, "
    "localCampaignId integer, campaignId integer, maxCpc integer, maxCpm integer, "
    "name collate _UTF8_INSENSITIVE, status integer, state integer, "
    "changeCount integer default 0, containsUpdate integer default 0, "
    "comment default '', maxContentCpc integer);\n"
    "create table Keywords (localId integer primary key, keywordId integer, "
    "localAdGroupId integer, adGroupId integer, localCampaignId integer, "
    "campaignId integer, destinationUrl, maxCpc integer, matchType integer, "
    "negative integer, paused integer, status integer, text, state integer, "
    "exemptionRequest, minCpc integer, found integer default 1, comment default '', "
    "originId integer default -1);\n"
    "create table Websites (localId integer primary key, websiteId integer, "
    "localAdGroupId integer, adGroupId integer, localCampaignId integer, "
    "campaignId integer, destinationUrl, maxCpm integer, negative integer, "
    "paused integer, status integer, url, state integer, exemptionRequest, "
    "found integer default 1, comment default '', originId integer default -1);\n"
    "create table Creatives (localId integer primary key, creativeId integer, "
    "localAdGroupId integer, adGroupId integer, deleted integer, disapproved integer, "
    "headline, description1, description2, displayUrl, destinationUrl, "
    "state integer, exemptionRequest, comment default '', originId integer default -1);\n"
    "create table ImageCreatives (localId integer primary key, creativeId integer, "
    "localAdGroupId integer, adGroupId integer, deleted integer, disapproved integer, "
    "displayUrl, destinationUrl, imageId integer, state integer, exemptionRequest, "
    "comment default '');\n"
    "create table Images (imageId integer primary key, data, imageUrl unique, name, "
    "type integer, width, height);\n"
    "create table StatsIntervals (intervalId integer primary key, accountId integer, "
    "intervalStartDate integer, intervalEndDate integer, intervalEndTime integer, "
    "goesStale integer);\n"
    "create table CampaignStats (intervalId integer, localCampaignId integer, "
    "averagePosition real, clicks integer, conversions integer, "
    "conversionRate integer, cost, impressions, ctr, averageCpc, averageCpm, "
    "costPerConversion, unique (intervalId, localCampaignId) on conflict replace);\n"
    "create table AdGroupStats (intervalId integer, localAdGroupId integer, "
    "averagePosition real, clicks integer, conversions integer, "
    "conversionRate integer, cost, impressions, ctr, averageCpc, averageCpm, "
    "costPerConversion, unique (intervalId, localAdGroupId) on conflict replace);\n"
    "create table KeywordStats (intervalId integer, localKeywordId integer, "
    "averagePosition real, clicks integer, conversions integer, "
    "conversionRate integer, cost, impressions, ctr, averageCpc, "
    "costPerConversion, unique (intervalId, localKeywordId) on conflict replace);\n"
    "create table WebsiteStats (intervalId integer, localWebsiteId integer, "
    "averagePosition real, clicks integer, conversions integer, "
    "conversionRate integer, cost, impressions, ctr, averageCpm, "
    "costPerConversion, unique (intervalId, localWebsiteId) on conflict replace);\n"
    "create table CreativeStats (intervalId integer, localCreativeId integer, "
    "averagePosition real, clicks integer, conversions integer, "
    "conversionRate integer, cost, impressions, ctr, averageCpc, averageCpm, "
    "costPerConversion, unique (intervalId, localCreativeId) on conflict replace);\n"
    "create table ImageCreativeStats (intervalId integer, localImageCreativeId integer, "
    "averagePosition real, clicks integer, conversions integer, "
    "conversionRate integer, cost, impressions, ctr, averageCpc, averageCpm, "
    "costPerConversion, "
    "unique (intervalId, localImageCreativeId) on conflict replace);\n"
    "create table SavedLoginCredentials (email unique, password);\n"
    "create table CampaignDeltas (deltaId integer primary key, baseId integer, "
    "annexId integer, advisoryId integer);\n"
    "create table AdGroupDeltas (deltaId integer primary key, baseId integer, "
    "annexId integer, advisoryId integer);\n"
    "create table KeywordDeltas (deltaId integer primary key, baseId integer, "
    "annexId integer, advisoryId integer);\n"
    "create table WebsiteDeltas (deltaId integer primary key, baseId integer, "
    "annexId integer, advisoryId integer);\n"
    "create table CreativeDeltas (deltaId integer primary key, baseId integer, "
    "annexId integer, advisoryId integer);\n"
    "create table ImageCreativeDeltas (deltaId integer primary key, baseId integer, "
    "annexId integer, advisoryId integer);\n"
    "create table CampaignErrWarn (localCampaignId integer, code integer, "
    "count integer, detail not null default '', "
    "unique (localCampaignId, code) on conflict ignore);\n"
    "create table AdGroupErrWarn (localAdGroupId integer, code integer, "
    "count integer, detail not null default '', "
    "unique (localAdGroupId, code) on conflict ignore);\n"
    "create table KeywordErrWarn (localKeywordId integer, code integer, "
    "detail not null default '', pcfDetail not null default '', "
    "unique (localKeywordId, code, pcfDetail) on conflict ignore);\n"
    "create table WebsiteErrWarn (localWebsiteId integer, code integer, "
    "detail not null default '', pcfDetail not null default '', "
    "unique (localWebsiteId, code, pcfDetail) on conflict ignore);\n"
    "create table CreativeErrWarn (localCreativeId integer, code integer, "
    "detail not null default '', pcfDetail not null default '', "
    "unique (localCreativeId, code, pcfDetail) on conflict ignore);\n"
    "create table ImageCreativeErrWarn (localImageCreativeId integer, code integer, "
    "detail not null default '', pcfDetail not null default '', "
    "unique (localImageCreativeId, code, pcfDetail) on conflict ignore);\n"
    "create table FindDuplicatesCliques (cliqueId integer primary key, "
    "fingerprint integer, text, localCampaignId integer, localAdGroupId integer, "
    "size integer);\n"
    "create table FindDuplicatesKeywords (localKeywordId integer unique, "
    "cliqueId integer);\n"
    "create table UploadProgress (localCampaignId integer, lineType integer, "
    "positiveCount integer, negativeCount integer, "
    "primary key (localCampaignId, lineType));\n"
    "create index cstatdeleteindex on CampaignStats(localCampaignId);\n"
    "create index agstatdeleteindex on AdGroupStats(localadgroupid);\n"
    "create index kstatdeleteindex on KeywordStats(localkeywordid);\n"
    "create index wstatdeleteindex on WebsiteStats(localWebsiteId);\n"
    "create index crstatdeleteindex on CreativeStats(localcreativeid);\n"
    "create index icrstatdeleteindex on ImageCreativeStats(localImageCreativeId);\n"
    "create index cannexindex on CampaignDeltas(annexId);\n"
    "create index cbothindex on CampaignDeltas(baseId, annexId);\n"
    "create index agannexindex on AdGroupDeltas(annexId);\n"
    "create index agbothindex on AdGroupDeltas(baseId, annexId);\n"
    "create index kannexindex on KeywordDeltas(annexId);\n"
    "create index kbothindex on KeywordDeltas(baseId, annexId);\n"
    "create index wannexindex on WebsiteDeltas(annexId);\n"
    "create index wbothindex on WebsiteDeltas(baseId, annexId);\n"
    "create index crannexindex on CreativeDeltas(annexId);\n"
    "create index crbothindex on CreativeDeltas(baseId, annexId);\n"
    "create index icrannexindex on ImageCreativeDeltas(annexId);\n"
    "create index icrbothindex on ImageCreativeDeltas(baseId, annexId);\n"
    "create index cliquesfingerprint on FindDuplicatesCliques(fingerprint);\n"
    "create index keywordsbyclique on FindDuplicatesKeywords(cliqueid);\n"
    "create index clocalaccountindex on Campaigns (name);\n"
    "create index aglocalcampaignindex on AdGroups (localcampaignid, "
    "name);\n" RYX_KEYWORDS_BY_AD_GROUP RYX_WEBSITES_BY_AD_GROUP
    "create index crlocaladgroupindex on Creatives (localadgroupid);\n"
    "create index icrlocaladgroupindex on ImageCreatives (localadgroupid);\n"
    "create index cremoteindex on Campaigns (campaignId);\n"
    "create index agremoteindex on AdGroups (adGroupId);\n" RYX_KEYWORDS_BY_SERVICE_ID
        RYX_WEBSITES_BY_SERVICE_ID
    "create index crremoteindex on Creatives (creativeId);\n"
    "create index icrremoteindex on ImageCreatives (creativeId);\n" RYX_KEYWORDS_BY_CAMPAIGN
        RYX_WEBSITES_BY_CAMPAIGN RYX_PROPOSAL_ROW_INDEXES RYX_PENDING_ROW_INDEXES RYX_ORIGIN_LINKS
    // Statistics never outlive their item or their interval.
    "create trigger cstattrigger after delete on Campaigns begin "
    "delete from CampaignStats where localCampaignId = old.localId; end;\n"
    "create trigger agstattrigger after delete on AdGroups begin "
    "delete from AdGroupStats where localAdGroupId = old.localId; end;\n"
    "create trigger kstattrigger after delete on Keywords begin "
    "delete from KeywordStats where localKeywordId = old.localId; end;\n"
    "create trigger wstattrigger after delete on Websites begin "
    "delete from WebsiteStats where localWebsiteId = old.localId; end;\n"
    "create trigger crstattrigger after delete on Creatives begin "
    "delete from CreativeStats where localCreativeId = old.localId; end;\n"
    "create trigger icrstattrigger after delete on ImageCreatives begin "
    "delete from ImageCreativeStats where localImageCreativeId = old.localId; end;\n"
    "create trigger intervaltrigger after delete on StatsIntervals begin "
    "delete from CampaignStats where intervalId = old.intervalId; "
    "delete from AdGroupStats where intervalId = old.intervalId; "
    "delete from KeywordStats where intervalId = old.intervalId; "
    "delete from WebsiteStats where intervalId = old.intervalId; "
    "delete from CreativeStats where intervalId = old.intervalId; "
    "delete from ImageCreativeStats where intervalId = old.intervalId; end;\n"
    // A Deltas row lives as long as its base row has an annex or an advisory.
    "create trigger cdtrigger after update of advisoryid, annexid on CampaignDeltas "
    "when new.advisoryId = -1 and new.annexId = -1 begin "
    "delete from CampaignDeltas where deltaId = new.deltaId; end;\n"
    "create trigger agdtrigger after update of advisoryid, annexid on AdGroupDeltas "
    "when new.advisoryId = -1 and new.annexId = -1 begin "
    "delete from AdGroupDeltas where deltaId = new.deltaId; end;\n"
    "create trigger kdtrigger after update of advisoryid, annexid on KeywordDeltas "
    "when new.advisoryId = -1 and new.annexId = -1 begin "
    "delete from KeywordDeltas where deltaId = new.deltaId; end;\n"
    "create trigger wdtrigger after update of advisoryid, annexid on WebsiteDeltas "
    "when new.advisoryId = -1 and new.annexId = -1 begin "
    "delete from WebsiteDeltas where deltaId = new.deltaId; end;\n"
    "create trigger crdtrigger after update of advisoryid, annexid on CreativeDeltas "
    "when new.advisoryId = -1 and new.annexId = -1 begin "
    "delete from CreativeDeltas where deltaId = new.deltaId; end;\n"
    "create trigger icrdtrigger after update of advisoryid, annexid "
    "on ImageCreativeDeltas "
    "when new.advisoryId = -1 and new.annexId = -1 begin "
    "delete from ImageCreativeDeltas where deltaId = new.deltaId; end;\n"
    // A campaign's or ad group's code goes when no reason holds it any more.
    "create trigger cewcounttrigger after update of count on CampaignErrWarn "
    "when new.count = 0 begin "
    "delete from CampaignErrWarn where localCampaignId = new.localCampaignId "
    "and code = new.code; end;\n"
    "create trigger agewcounttrigger after update of count on AdGroupErrWarn "
    "when new.count = 0 begin "
    "delete from AdGroupErrWarn where localAdGroupId = new.localAdGroupId "
    "and code = new.code; end;\n"
    "commit;\n";

// The upgrade steps from kFirstSteppedVersion on, one per version, each
// with its columns added to kCreateAccountTables too. 43 links the copies
// of a moved ad group's children to the rows they were copied from.
const DbCreator::SchemaStep DbCreator::kMainSteps[] = {
    {42, ""},
    {0, nullptr},
};
const DbCreator::SchemaStep DbCreator::kAccountSteps[] = {
    {42,
     "alter table Keywords add column originId integer default -1;\n"
     "alter table Websites add column originId integer default -1;\n"
     "alter table Creatives add column originId integer default -1;\n" RYX_ORIGIN_LINKS},
    {0, nullptr},
};

// The old file's path is bound as ":path", never pasted into the text.
const char DbCreator::kDoPortUpTo36[] =
    "attach :path as old;\n"
    "begin;\n"
    "insert into Accounts (localId, customerId, languagePreference, currencyCode, "
    "optInContent, optInSearch, description, promotionsEnabled, "
    "primaryBusinessCategory, companyName, timeZoneId, timeZoneEffectiveDate, "
    "hasUpdates, lastDownload, currentStatsInterval) "
    "select localId, -1, '', currencyCode, 1, 1, '', 0, '', '', '', 0, 0, 0, -1 "
    "from old.accounts order by localId;\n"
    "insert into AccountLogins (localAccountId, accountEmail, lunEmail) "
    "select localId, accountEmail, lunEmail from old.accounts order by localId;\n"
    "commit;\n"
    "detach old;\n";

const char DbCreator::kDoPortFrom37[] =
    "attach :path as old;\n"
    "begin;\n"
    "insert into Accounts (localId, customerId, languagePreference, currencyCode, "
    "optInContent, optInSearch, description, promotionsEnabled, "
    "primaryBusinessCategory, companyName, timeZoneId, timeZoneEffectiveDate, "
    "hasUpdates, lastDownload, currentStatsInterval) "
    "select localId, customerId, languagePreference, currencyCode, optInContent, "
    "optInSearch, description, promotionsEnabled, primaryBusinessCategory, '', "
    "timeZoneId, timeZoneEffectiveDate, 0, 0, -1 from old.accounts order by localId;\n"
    "insert into AccountLogins (localAccountId, accountEmail, lunEmail) "
    "select localAccountId, accountEmail, lunEmail from old.AccountLogins "
    "order by localId;\n"
    "commit;\n"
    "detach old;\n";

const char DbCreator::kDoPortAbove37[] =
    "attach :path as old;\n"
    "begin;\n"
    "insert into Accounts (localId, customerId, languagePreference, currencyCode, "
    "optInContent, optInSearch, description, promotionsEnabled, "
    "primaryBusinessCategory, companyName, timeZoneId, timeZoneEffectiveDate, "
    "hasUpdates, lastDownload, currentStatsInterval) "
    "select localId, customerId, languagePreference, currencyCode, optInContent, "
    "optInSearch, description, promotionsEnabled, primaryBusinessCategory, "
    "companyName, timeZoneId, timeZoneEffectiveDate, 0, 0, -1 "
    "from old.accounts order by localId;\n"
    "insert into AccountLogins (localAccountId, accountEmail, lunEmail) "
    "select localAccountId, accountEmail, lunEmail from old.AccountLogins "
    "order by localId;\n"
    "commit;\n"
    "detach old;\n";

namespace {

constexpr char kUserVersionQuery[] = "pragma user_version;";
constexpr char kPathParameter[] = ":path";
constexpr char kAccountsColumnsQuery[] = "pragma table_info(accounts);";

std::atomic<int> g_busy_timeout_ms{DbCreator::kBusyTimeoutMs};
std::atomic<const DbCreator::Schema*> g_test_schema{nullptr};

bool FileExists(const nsACString& path) {
  // access(), not an open and close: closing any descriptor of a database
  // file would drop the locks that other connections of this process hold.
  return PR_Access(path.get(), PR_ACCESS_EXISTS) == PR_SUCCESS;
}

// The name SQLite gives the rollback journal of the file at |path|.
nsCString JournalPath(const nsACString& path) {
  nsCString journal(path);
  journal.Append("-journal");
  return journal;
}

bool DeleteIfPresent(const nsCString& path) {
  return PR_Delete(path.get()) == PR_SUCCESS || !FileExists(path);
}

void ReportSQLiteError(const char* message, int code) {
  fprintf(stderr, "SQLite error %s (code %d)\n", message ? message : "", code);
}

// Opens |path| for reading and writing, creating it when missing, with the
// collation and the busy timeout every store connection has. Returns null
// (after reporting) when SQLite cannot open it.
sqlite3* OpenConnection(const nsACString& path) {
  if (path.IsEmpty()) {
    fprintf(stderr, "no database file name\n");
    return nullptr;
  }
  sqlite3* db = nullptr;
  nsCString file_name = DbCreator::FileNameForSQLite(path);
  int rc =
      sqlite3_open_v2(file_name.get(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    ReportSQLiteError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), rc);
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, g_busy_timeout_ms.load());
  // A connection with the default cache still works, only slower.
  DbCreator::SetCacheSizeKib(db, DbCreator::kCacheSizeKib);
  RegisterInsensitiveCollation(db);
  return db;
}

}  // namespace

bool DbCreator::SetCacheSizeKib(sqlite3* db, int kib) {
  if (!db) return false;
  std::string cache_size = "pragma cache_size = -" + std::to_string(kib) + ";";
  return sqlite3_exec(db, cache_size.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DbCreator::DropCriterionIndexes(sqlite3* db) {
  static const char kDrop[] =
      "drop index if exists klocaladgroupindex; drop index if exists kremoteindex; "
      "drop index if exists cnegremoteindex; drop index if exists wlocaladgroupindex; "
      "drop index if exists wremoteindex; drop index if exists wcnegremoteindex;";
  return db && sqlite3_exec(db, kDrop, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DbCreator::CreateCriterionIndexes(sqlite3* db) {
  static const char kCreate[] =
      RYX_KEYWORDS_BY_AD_GROUP RYX_KEYWORDS_BY_SERVICE_ID RYX_KEYWORDS_BY_CAMPAIGN
          RYX_WEBSITES_BY_AD_GROUP RYX_WEBSITES_BY_SERVICE_ID RYX_WEBSITES_BY_CAMPAIGN;
  return db && sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool DbCreator::AddStateIndexes(sqlite3* db) {
  if (!db) return false;
  static const char kCount[] =
      "select count(*) from sqlite_master where type = 'index' and name in ('cproposalindex', "
      "'agproposalindex', 'kproposalindex', 'wproposalindex', 'crproposalindex', "
      "'cpendingindex', 'agpendingindex', 'kpendingindex', 'wpendingindex', 'crpendingindex');";
  sqlite3_stmt* count = nullptr;
  int present = -1;
  if (sqlite3_prepare_v2(db, kCount, -1, &count, nullptr) == SQLITE_OK &&
      sqlite3_step(count) == SQLITE_ROW) {
    present = sqlite3_column_int(count, 0);
  }
  sqlite3_finalize(count);
  if (present == kStateIndexCount) return true;
  if (present < 0 || sqlite3_db_readonly(db, "main") != 0) return false;
  // Another connection's write (a download's one long transaction) or a
  // reader's lock is not waited for: the probe reads the tables meanwhile,
  // and the next opening tries again.
  sqlite3_busy_timeout(db, 0);
  static const char kCreate[] =
      "begin immediate;\n" RYX_PROPOSAL_ROW_INDEXES RYX_PENDING_ROW_INDEXES "commit;";
  const bool created = sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!created && !sqlite3_get_autocommit(db))
    sqlite3_exec(db, "rollback;", nullptr, nullptr, nullptr);
  sqlite3_busy_timeout(db, g_busy_timeout_ms.load());
  return created;
}

namespace {

// Reads the user version into |version| (-1 when it cannot be read) and
// returns SQLite's primary result code of the read, SQLITE_OK on success.
int ReadVersion(sqlite3* db, int* version) {
  *version = -1;
  if (!db) {
    fprintf(stderr, "%s\n", "no database connection");
    return SQLITE_MISUSE;
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, kUserVersionQuery, -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      *version = sqlite3_column_int(stmt, 0);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_ERROR;
    }
  }
  if (rc != SQLITE_OK) fprintf(stderr, "%s\n", sqlite3_errmsg(db));
  sqlite3_finalize(stmt);
  return rc & 0xff;
}

// What an existing store file is good for.
enum class FileState {
  kMissing,      // no file: create one
  kReady,        // at a stepped version: use it, upgraded when older
  kReplaceable,  // older, or no SQLite database: migrate or replace it
  kLeftAlone,    // could not be read now (busy, locked, I/O): it may hold
                 // what a retry reads fine, so nothing may replace it
};

// Opens the file at |path| and reads its version: the one place that decides
// which failures allow a file to be replaced. kReady hands the open
// connection over in |*db| and the version in |*version|; kReplaceable gives
// the version, -1 for no SQLite database. Every other outcome closes what it
// opened.
FileState OpenExisting(const nsACString& path, sqlite3** db, int* version, int* result) {
  *db = nullptr;
  *version = -1;
  *result = SQLITE_OK;
  if (!FileExists(path)) return FileState::kMissing;
  sqlite3* opened = OpenConnection(path);
  if (!opened) {
    *result = SQLITE_CANTOPEN;
    return FileState::kLeftAlone;
  }
  int rc = ReadVersion(opened, version);
  *result = rc;
  // From the first stepped version on the caller upgrades the open file.
  if (rc == SQLITE_OK && *version >= DbCreator::kFirstSteppedVersion) {
    *db = opened;
    return FileState::kReady;
  }
  sqlite3_close(opened);
  return rc == SQLITE_OK || rc == SQLITE_NOTADB ? FileState::kReplaceable : FileState::kLeftAlone;
}

// The size of the file at |path|, -1 when it cannot be told.
int64_t FileSize(const nsACString& path) {
  struct stat status;
  if (stat(nsCString(path).get(), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

// Whether a replaceable file at |path| of |version| may be thrown away: an
// older schema of ours, or a file with nothing in it. A file SQLite cannot
// read as a database, or a non-empty one at version 0 (no schema of ours
// ever wrote that), is damage that may still hold the user's work.
bool OnlyOutdated(const nsACString& path, int version) {
  if (version >= 1) return true;
  return version == 0 && FileSize(path) == 0;
}

// Runs every statement of |script| on |db|, binding |path| wherever the
// statement names ":path". Returns SQLite's result code of the first
// failure (its message in |error|) or SQLITE_OK.
int RunBoundScript(sqlite3* db, const char* script, const nsCString& path, std::string* error) {
  const char* rest = script;
  while (rest && *rest) {
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, rest, -1, &stmt, &tail);
    if (rc != SQLITE_OK) {
      *error = sqlite3_errmsg(db);
      return rc;
    }
    rest = tail;
    if (!stmt) continue;  // Only white space or a comment was left.
    int index = sqlite3_bind_parameter_index(stmt, kPathParameter);
    if (index > 0) rc = sqlite3_bind_text(stmt, index, path.get(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) {
      do {
        rc = sqlite3_step(stmt);
      } while (rc == SQLITE_ROW);
      if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
      *error = sqlite3_errmsg(db);
      sqlite3_finalize(stmt);
      return rc;
    }
    sqlite3_finalize(stmt);
  }
  return SQLITE_OK;
}

// Picks a name next to |path| for the old file that nothing uses yet.
// Returns false when every candidate is taken.
bool FreeSetAsidePath(const nsACString& path, nsCString* aside) {
  for (int suffix = 0; suffix <= StoreFileName::kMaxSetAside; ++suffix) {
    const nsCString candidate = StoreFileName::SetAsideName(nsCString(path), suffix);
    if (!FileExists(candidate)) {
      *aside = candidate;
      return true;
    }
  }
  return false;
}

// True when the file at |path| holds no accounts to migrate: it is no
// SQLite database, or one without an Accounts table (an empty file).
bool HoldsNoAccounts(const nsCString& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.get(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  bool none = false;
  int rc = sqlite3_prepare_v2(db, kAccountsColumnsQuery, -1, &stmt, nullptr);
  if ((rc & 0xff) == SQLITE_NOTADB)
    none = true;
  else if (rc == SQLITE_OK)
    none = sqlite3_step(stmt) == SQLITE_DONE;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return none;
}

// The step of |steps| from |version|, null when there is none.
const DbCreator::SchemaStep* StepFrom(const DbCreator::SchemaStep* steps, int version) {
  for (const DbCreator::SchemaStep* step = steps; step && step->sql; ++step) {
    if (step->from == version) return step;
  }
  return nullptr;
}

// Runs |sql| on |db|; SQLite's result, its words in |error| on failure.
int Exec(sqlite3* db, const char* sql, std::string* error) {
  char* message = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) *error = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  return rc;
}

// Runs the steps from |version| to |target| on |db| inside its open
// transaction and sets the new version. SQLite's result of the first
// failure (|error| in words), else SQLITE_OK.
int RunSteps(sqlite3* db, const DbCreator::SchemaStep* steps, int version, int target,
             std::string* error) {
  for (int from = version; from < target; ++from) {
    const DbCreator::SchemaStep* step = StepFrom(steps, from);
    if (!step) {
      *error = "no upgrade step from version " + std::to_string(from);
      return SQLITE_ERROR;
    }
    const int rc = Exec(db, step->sql, error);
    if (rc != SQLITE_OK) return rc;
  }
  const std::string set_version = "pragma user_version = " + std::to_string(target) + ";";
  return Exec(db, set_version.c_str(), error);
}

// Brings the file |db| at |path|, read at |version|, to |target| through
// |steps| in one transaction. Another connection may have upgraded it
// meanwhile: the version is read again under the write lock. Returns
// SQLITE_OK, or the failure's result after writing it in words; the
// transaction is then rolled back, so the file is as it was.
int Upgrade(sqlite3* db, const nsACString& path, int version, int target,
            const DbCreator::SchemaStep* steps) {
  const nsCString name(path);
  fprintf(stderr, "upgrading %s from version %d to %d\n", name.get(), version, target);
  std::string error;
  int rc = Exec(db, "begin immediate;", &error);
  if (rc == SQLITE_OK) {
    int now = version;
    rc = ReadVersion(db, &now);
    if (rc == SQLITE_OK && now < target) rc = RunSteps(db, steps, now, target, &error);
    if (rc != SQLITE_OK && error.empty()) error = sqlite3_errmsg(db);
    if (rc == SQLITE_OK) rc = Exec(db, "commit;", &error);
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) Exec(db, "rollback;", &error);
  }
  if (rc != SQLITE_OK) {
    fprintf(stderr, "could not upgrade %s from version %d: %s (code %d); nothing was changed\n",
            name.get(), version, error.c_str(), rc);
  }
  return rc;
}

// Whether a failed upgrade's |sqlite_result| tells of the file's
// circumstances now (locked by another program, read-only, a full disk, an
// I/O error) rather than of its content: such a file is left where it is
// for a later run.
bool FailedForNow(int sqlite_result) {
  switch (sqlite_result & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_NOMEM:
    case SQLITE_PROTOCOL: return true;
    default: return false;
  }
}

}  // namespace

int DbCreator::CountStoredLogins(const nsACString& path) {
  sqlite3* db = nullptr;
  const nsCString name(path);
  if (sqlite3_open_v2(name.get(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    return -1;
  }
  sqlite3_stmt* stmt = nullptr;
  int count = -1;
  if (sqlite3_prepare_v2(db, "select count(*) from AccountLogins", -1, &stmt, nullptr) ==
          SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    count = sqlite3_column_int(stmt, 0);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return count;
}

namespace {

// Whether |name| is "<prefix><pid>-<n>" or that with "-journal", with
// |*pid| set.
bool ParseBuildName(const std::string& name, const std::string& prefix, pid_t* pid) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = name.substr(prefix.size());
  const std::string journal = "-journal";
  if (rest.size() > journal.size() &&
      rest.compare(rest.size() - journal.size(), journal.size(), journal) == 0) {
    rest.resize(rest.size() - journal.size());
  }
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == rest.size()) return false;
  if (rest.find_first_not_of("0123456789") != dash ||
      rest.find_first_not_of("0123456789", dash + 1) != std::string::npos || dash > 9) {
    return false;
  }
  *pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
  return *pid > 0;
}

// Moves a file set aside by DbCreator::SetAside, and its journal, back to
// |path|. Returns whether both are back.
bool PutBack(const nsCString& aside, const nsACString& path) {
  if (PR_Rename(aside.get(), nsCString(path).get()) != PR_SUCCESS) return false;
  const nsCString journal = JournalPath(aside);
  return !FileExists(journal) || PR_Rename(journal.get(), JournalPath(path).get()) == PR_SUCCESS;
}

}  // namespace

void DbCreator::RemoveStaleBuilds(const nsACString& path) {
  const std::string whole(path);
  const size_t slash = whole.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : whole.substr(0, slash + 1);
  const std::string prefix =
      (slash == std::string::npos ? whole : whole.substr(slash + 1)) + ".new-";
  DIR* dir = opendir(folder.c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    pid_t pid = 0;
    if (!ParseBuildName(name, prefix, &pid)) continue;
    const std::string file = (slash == std::string::npos ? std::string() : folder) + name;
    LeftoverFile::RemoveIfOrphaned(file, pid, kStaleBuildSeconds);
  }
  closedir(dir);
}

int DbCreator::SetBusyTimeoutForTesting(int ms) { return g_busy_timeout_ms.exchange(ms); }

DbCreator::Schema DbCreator::CurrentSchema() {
  if (const Schema* test = g_test_schema.load()) return *test;
  return Schema{kSchemaVersion, kMainSteps, kAccountSteps};
}

void DbCreator::SetSchemaForTesting(const Schema* schema) { g_test_schema.store(schema); }

nsCString DbCreator::FileNameForSQLite(const nsACString& path) {
  nsString unicode;
  NS_CopyNativeToUnicode(path, unicode);
  nsCString utf8;
  AppendUTF16toUTF8(unicode, utf8);
  return utf8;
}

int DbCreator::GetVersion(sqlite3* db) {
  int version = -1;
  ReadVersion(db, &version);
  return version;
}

sqlite3* DbCreator::CreateTables(const nsACString& path, const char* script, int version) {
  if (!script) return nullptr;
  if (path.IsEmpty()) {
    fprintf(stderr, "no database file name\n");
    return nullptr;
  }

  // Build the file under a name of its own, then link it into place: two
  // threads that both found the file missing (the user-interface thread and
  // a download writer attaching a new account) must not run the script over
  // each other's file, and the loser must not delete the winner's.
  static std::atomic<unsigned> sequence{0};
  nsCString building(path);
  building.Append(".new-");
  building.AppendInt(static_cast<int64_t>(getpid()));
  building.Append("-");
  building.AppendInt(static_cast<int64_t>(sequence.fetch_add(1)));
  // Leftovers of a crashed run: of this process, and of processes killed
  // while they built.
  PR_Delete(building.get());
  PR_Delete(JournalPath(building).get());
  RemoveStaleBuilds(path);

  sqlite3* db = OpenConnection(building);
  if (!db) return nullptr;
  char* message = nullptr;
  int rc = sqlite3_exec(db, script, nullptr, nullptr, &message);
  if (rc == SQLITE_OK) {
    std::string set_version = "pragma user_version = " + std::to_string(version) + ";\n";
    rc = sqlite3_exec(db, set_version.c_str(), nullptr, nullptr, &message);
  }
  if (rc != SQLITE_OK) {
    ReportSQLiteError(message ? message : sqlite3_errmsg(db), rc);
    sqlite3_free(message);
  }
  sqlite3_close(db);
  if (rc != SQLITE_OK) {
    // A half-made file would later read as an old version and be migrated
    // or dropped; leave nothing instead.
    PR_Delete(building.get());
    return nullptr;
  }

  // A journal without its file is an older file's: SQLite would take it as
  // hot and roll its pages into the new file. When another thread's file
  // has taken the name meanwhile, its journal is live and stays.
  if (!FileExists(path) && !DeleteIfPresent(JournalPath(path))) {
    fprintf(stderr, "could not delete %s\n", JournalPath(path).get());
    PR_Delete(building.get());
    return nullptr;
  }
  bool lost_race = false;
  if (link(building.get(), path.get()) != 0) {
    lost_race = errno == EEXIST;
    if (!lost_race) fprintf(stderr, "could not create %s\n", path.get());
  }
  PR_Delete(building.get());
  if (!lost_race && !FileExists(path)) return nullptr;

  // Either ours or a file another thread has just made; it is used only
  // when it is ready.
  db = OpenConnection(path);
  if (!db) return nullptr;
  int found = -1;
  // A file another thread made may have been upgraded past |version|.
  if (ReadVersion(db, &found) != SQLITE_OK || found < version) {
    fprintf(stderr, "%s is not ready\n", path.get());
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

namespace {

// A new file at |path| from |script|, which writes kSchemaVersion, brought
// to a later version when one is declared (by tests). Null on failure.
sqlite3* CreateCurrent(const nsACString& path, const char* script,
                       const DbCreator::SchemaStep* steps) {
  sqlite3* db = DbCreator::CreateTables(path, script, DbCreator::kSchemaVersion);
  const int target = DbCreator::CurrentVersion();
  if (db && target > DbCreator::kSchemaVersion &&
      Upgrade(db, path, DbCreator::kSchemaVersion, target, steps) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

}  // namespace

sqlite3* DbCreator::CreateOpenOrMigrateDb(const nsACString& path) {
  sqlite3* db = nullptr;
  int version = -1;
  int result = SQLITE_OK;
  const Schema schema = CurrentSchema();
  switch (OpenExisting(path, &db, &version, &result)) {
    case FileState::kReady:
      if (version < schema.version &&
          Upgrade(db, path, version, schema.version, schema.main_steps) != SQLITE_OK) {
        // Left where it is: the accounts it lists stay for a later run.
        sqlite3_close(db);
        return nullptr;
      }
      return db;
    case FileState::kMissing: return CreateCurrent(path, kCreateMainTables, schema.main_steps);
    case FileState::kReplaceable: return PortDb(path, version);
    case FileState::kLeftAlone: break;
  }
  return nullptr;
}

sqlite3* DbCreator::CreateAccountDb(const nsACString& path, AccountFileReport* report) {
  AccountFileReport ignored;
  if (!report) report = &ignored;
  *report = AccountFileReport();
  sqlite3* db = nullptr;
  int version = -1;
  int result = SQLITE_OK;
  const Schema schema = CurrentSchema();
  switch (OpenExisting(path, &db, &version, &result)) {
    case FileState::kReady:
      report->fate = AccountFileFate::kOpened;
      if (version >= schema.version) {
        // A file of this version from before the state indexes.
        AddStateIndexes(db);
        return db;
      }
      result = Upgrade(db, path, version, schema.version, schema.account_steps);
      if (result == SQLITE_OK) {
        report->fate = AccountFileFate::kUpgraded;
        AddStateIndexes(db);
        return db;
      }
      sqlite3_close(db);
      report->fate = AccountFileFate::kFailed;
      report->sqlite_result = result;
      // A file no step could read is kept, with the work it holds, under
      // another name; one that could not be written now stays for later.
      if (!FailedForNow(result) && SetAside(path, &report->set_aside_path))
        report->fate = AccountFileFate::kSetAside;
      return nullptr;
    case FileState::kReplaceable:
      if (!OnlyOutdated(path, version)) {
        report->sqlite_result = result == SQLITE_OK ? SQLITE_NOTADB : result;
        if (SetAside(path, &report->set_aside_path)) report->fate = AccountFileFate::kSetAside;
        return nullptr;
      }
      // The next download fills the account again.
      if (!DeleteDbFile(path)) {
        report->sqlite_result = SQLITE_CANTOPEN;
        return nullptr;
      }
      db = CreateCurrent(path, kCreateAccountTables, schema.account_steps);
      report->fate = db ? AccountFileFate::kRecreated : AccountFileFate::kFailed;
      report->sqlite_result = db ? SQLITE_OK : SQLITE_CANTOPEN;
      return db;
    case FileState::kMissing:
      db = CreateCurrent(path, kCreateAccountTables, schema.account_steps);
      report->fate = db ? AccountFileFate::kCreated : AccountFileFate::kFailed;
      report->sqlite_result = db ? SQLITE_OK : SQLITE_CANTOPEN;
      return db;
    case FileState::kLeftAlone: report->sqlite_result = result; break;
  }
  return nullptr;
}

bool DbCreator::SetAside(const nsACString& path, nsCString* aside) {
  if (!FreeSetAsidePath(path, aside)) {
    fprintf(stderr, "no free name to set %s aside\n", nsCString(path).get());
    return false;
  }
  // The journal's name is taken too, or an old one there would be rolled
  // into the copy.
  const nsCString aside_journal = JournalPath(*aside);
  if (FileExists(aside_journal)) {
    fprintf(stderr, "%s is taken: %s stays\n", aside_journal.get(), nsCString(path).get());
    return false;
  }
  if (PR_Rename(nsCString(path).get(), aside->get()) != PR_SUCCESS) {
    fprintf(stderr, "could not move %s aside\n", nsCString(path).get());
    return false;
  }
  const nsCString journal = JournalPath(path);
  if (FileExists(journal) && PR_Rename(journal.get(), aside_journal.get()) != PR_SUCCESS) {
    // Without its journal the copy may read torn; with the journal left
    // behind, the next file of that name would be rolled back from it.
    // Put the file back and leave both alone.
    PR_Rename(aside->get(), nsCString(path).get());
    fprintf(stderr, "could not move %s aside\n", journal.get());
    return false;
  }
  fprintf(stderr, "set aside %s as %s\n", nsCString(path).get(), aside->get());
  return true;
}

sqlite3* DbCreator::RecreateDb(const nsACString& path) {
  if (!DeleteDbFile(path)) return nullptr;
  return CreateCurrent(path, kCreateMainTables, CurrentSchema().main_steps);
}

bool DbCreator::DeleteDbFile(const nsACString& path) {
  // The file goes first: a journal outliving it is harmless now that
  // creation deletes it, while a file outliving its hot journal could not
  // be restored.
  for (const nsCString& name : {nsCString(path), JournalPath(path)}) {
    if (!DeleteIfPresent(name)) {
      fprintf(stderr, "could not delete %s\n", name.get());
      return false;
    }
  }
  return true;
}

sqlite3* DbCreator::PortDb(const nsACString& path, int old_version) {
  fprintf(stderr, "migrating data to new db file\n");
  // With its journal: creating the new file deletes a journal it finds
  // beside the missing name.
  nsCString aside;
  if (!SetAside(path, &aside)) return nullptr;

  sqlite3* db = CreateCurrent(path, kCreateMainTables, CurrentSchema().main_steps);
  if (!db) {
    PutBack(aside, path);
    return nullptr;
  }

  const char* script = kDoPortAbove37;
  if (old_version <= 36)
    script = kDoPortUpTo36;
  else if (old_version == 37)
    script = kDoPortFrom37;

  std::string error;
  int rc = RunBoundScript(db, script, FileNameForSQLite(aside), &error);
  if (rc == SQLITE_OK) {
    DeleteDbFile(aside);
    return db;
  }
  ReportSQLiteError(error.c_str(), rc);
  sqlite3_close(db);  // Rolls back whatever part of the port had run.
  if (FileSize(aside) == 0) {
    // Nothing can be copied, so nothing is lost by starting afresh; the old
    // file stays under its set-aside name for whoever wants to look at it.
    return OpenConnection(path);
  }
  if (HoldsNoAccounts(FileNameForSQLite(aside))) {
    // Damage, not an empty store: a new empty main file would read as "no
    // accounts" and lead the next download to treat the account files as
    // strangers. The bytes stay aside and this run has no main file.
    DeleteDbFile(path);
    fprintf(stderr, "the main file %s is damaged; its bytes were kept in %s\n",
            nsCString(path).get(), aside.get());
    return nullptr;
  }
  if (!DeleteDbFile(path) || !PutBack(aside, path))
    fprintf(stderr, "the old main file remains at %s\n", aside.get());
  return nullptr;
}
