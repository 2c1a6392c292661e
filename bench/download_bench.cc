// The full download at account scale, against a baseline in the same run:
// - BM_FullDownload: Database::Populate of a new account to DOWNLOAD_DONE
//   and CompleteDownload, from the loopback test service seeded by shape
//   (campaigns x 100 ad groups x 100 keywords, 2 text ads per ad group),
//   with 5 ad-group threads and batches of 20; the service records no
//   bodies. Counters: the rows stored, the client's peak resident memory
//   beyond what was resident before (MiB) and the content queue's peak
//   length.
// - BM_StoreRows: the same rows written into a fresh account file of the
//   same schema, indexes and cache (DbCreator, with the download writer's
//   larger cache, through the store's own prepared inserts) in one
//   transaction.
// - BM_StoreRowsIndexesAfter: the baseline, the same load built the way a
//   first download builds it: the criterion indexes dropped before the rows
//   and built again before the commit.
// - BM_PlainInsertsIndexesAfter: the baseline's own floor, the same rows
//   through a plain loop of prepared inserts (the store's insert texts,
//   every parameter bound from the loop's variables), indexes and commit as
//   the baseline's; `same_rows` 1 when its rows are the baseline's.
// - BM_FullDownloadTls and BM_DownloadLatency: the same download over
//   HTTPS with a network's round trips on new connections and on every
//   call, beside its critical-path bound (see each).
// Seeding the service and a first download that makes the service write
// each answer once are not measured.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "app/wryx_application.h"
#include "bench/bench_account.h"
#include "bench/bench_service.h"
#include "download/full_download_manager.h"
#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/download_hooks.h"
#include "store/items/account_item.h"
#include "store/items/ad_group_columns.h"
#include "store/items/campaign_columns.h"
#include "store/items/creative_columns.h"
#include "store/items/criterion_columns.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/rows/item_state.h"
#include "store/schema/db_creator.h"
#include "store/test_support/raw_connections.h"
#include "testing/fake_service.h"

namespace {

using bench::PeakRssMiB;
using bench::ResetPeakRss;

constexpr const char* kLogin = "bench@example.com";
constexpr const char* kPassword = "bench-pw";
constexpr int kCustomerId = 1000;
constexpr int kAdGroups = 100;
constexpr int kKeywords = 100;
constexpr int kTextAds = 2;

// The shared test service, its clock set once for the run.
FakeService* Service() {
  static FakeService* service = [] {
    FakeService* started = bench::SharedService();
    started->SetDate("Tue, 14 Nov 2023 22:13:20 GMT");
    return started;
  }();
  return service;
}

// The shared test service over HTTPS, with the same clock.
FakeService* TlsService() {
  static FakeService* service = [] {
    FakeService* started = bench::SharedTlsService();
    started->SetDate("Tue, 14 Nov 2023 22:13:20 GMT");
    return started;
  }();
  return service;
}

// Seeds |service| with |campaigns| campaigns unless it holds them already;
// true when it was seeded anew (its answers are then still to be written).
bool SeedShape(int campaigns, FakeService* service = Service()) {
  static std::map<FakeService*, int> seeded;
  if (seeded.count(service) && seeded[service] == campaigns) return false;
  service->SeedShape({{"customer_id", kCustomerId},
                      {"login", kLogin},
                      {"password", kPassword},
                      {"campaigns", campaigns},
                      {"ad_groups", kAdGroups},
                      {"keywords", kKeywords},
                      {"text_ads", kTextAds}});
  seeded[service] = campaigns;
  return true;
}

// The manager of the last download, for its queue's peak.
FullDownloadManager* g_manager = nullptr;

DownloadJob* MakeTracked(Database* db, const AccountItem& account, bool refresh,
                         DownloadProgress* progress) {
  g_manager = new FullDownloadManager(db, account, refresh, progress);
  return g_manager;
}

// The download work's full download, kept track of; no change download.
const DownloadHooks kTrackedHooks = {&MakeTracked, nullptr};

std::string FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "download_bench_XXXXXX").string();
  if (!mkdtemp(&pattern[0])) {
    perror("mkdtemp");
    exit(1);
  }
  return pattern + "/";
}

// One first download of the seeded account into a fresh folder, through
// the tracked hooks; the folder's path in |*folder|.
std::unique_ptr<Database> Download(std::string* folder, int32_t* result) {
  *folder = FreshFolder();
  auto db = std::make_unique<Database>((*folder + "ryx.db").c_str());
  db->AddPassword(kLogin, "", kPassword);
  AccountItem account;
  account.Init(kLogin);
  account.set_customer_id(kCustomerId);
  g_manager = nullptr;
  db->Populate(&account, false);
  // Woken by the end of the download's last thread, which shows the end
  // in the progress block first: no polling on the cores the download
  // shares.
  if (g_manager) g_manager->WaitForThreads();
  bool updates = false;
  *result = db->CompleteDownload(false, &updates);
  return db;
}

void BM_FullDownload(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  const bool seeded = SeedShape(campaigns);
  Database::SetDownloadHooks(&kTrackedHooks);
  WRyxApplication::download_threads_ = 5;
  WRyxApplication::adgroups_per_request_ = 20;
  // A first download of a new seed, not measured, so that the service has
  // written each ad group's answer once (it keeps them until the account
  // changes): what is measured is then the client, not the Python service's
  // rendering. Only after a seed, as over HTTPS, so that interleaved runs
  // of either meet the service in the same state.
  if (seeded) {
    std::string folder;
    int32_t result = 0;
    Download(&folder, &result).reset();
    std::filesystem::remove_all(folder);
  }
  for (auto _ : state) {
    state.PauseTiming();
    ResetPeakRss();
    const double before = PeakRssMiB();
    state.ResumeTiming();

    std::string folder;
    int32_t result = 0;
    std::unique_ptr<Database> db = Download(&folder, &result);

    state.PauseTiming();
    const DownloadProgress* progress = db->CheckProgress();
    if (progress->state() != DOWNLOAD_DONE || result != -1) {
      // The timer stays paused: a skipped run may not resume it.
      state.SkipWithError(("download ended with " + std::to_string(result)).c_str());
      db.reset();
      std::filesystem::remove_all(folder);
      break;
    }
    state.counters["keywords"] = progress->values[DownloadProgress::kKeywordsStored].load();
    state.counters["text_ads"] = progress->values[DownloadProgress::kCreativesStored].load();
    state.counters["peak_MiB"] = PeakRssMiB() - before;
    state.counters["queue_peak"] = static_cast<double>(g_manager->content_queue_peak());
    db.reset();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
  Database::SetDownloadHooks(nullptr);
}
BENCHMARK(BM_FullDownload)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The rows of the download written straight through the store's inserts,
// inside the caller's transaction.
void WriteRows(Statements* statements, int campaigns) {
  int64_t criterion_id = (1LL << 31) + 1000;
  int32_t id = 1;
  for (int c = 0; c < campaigns; ++c) {
    RyxCampaignItem campaign;
    campaign.set_campaign_id(id++);
    campaign.set_name("campaign " + std::to_string(c));
    campaign.set_daily_budget(10000000);
    campaign.set_start_date(20240101);
    campaign.set_state(NORMAL);
    const int32_t campaign_local = campaign.Insert(statements);
    for (int g = 0; g < kAdGroups; ++g) {
      RyxAdGroupItem ad_group;
      ad_group.set_ad_group_id(id++);
      ad_group.set_campaign_id(campaign.campaign_id());
      ad_group.set_local_campaign_id(campaign_local);
      ad_group.set_name("ad group " + std::to_string(g));
      ad_group.set_max_cpc(500000);
      ad_group.set_state(NORMAL);
      const int32_t ad_group_local = ad_group.Insert(statements);
      for (int k = 0; k < kKeywords; ++k) {
        RyxKeywordItem keyword;
        keyword.set_criterion_id(criterion_id++);
        keyword.set_ad_group_id(ad_group.ad_group_id());
        keyword.set_local_ad_group_id(ad_group_local);
        keyword.set_text("kw " + std::to_string(c) + "-" + std::to_string(g) + "-" +
                         std::to_string(k));
        keyword.set_max_cpc(1000000);
        keyword.set_state(NORMAL);
        keyword.Insert(statements);
      }
      for (int t = 0; t < kTextAds; ++t) {
        RyxCreativeItem creative;
        creative.set_creative_id(id++);
        creative.set_ad_group_id(ad_group.ad_group_id());
        creative.set_local_ad_group_id(ad_group_local);
        creative.set_headline("ad " + std::to_string(t));
        creative.set_description1("first line");
        creative.set_description2("second line");
        creative.set_display_url("shop.example");
        creative.set_destination_url("http://shop.example/" + std::to_string(t));
        creative.set_state(NORMAL);
        creative.Insert(statements);
      }
    }
  }
}

// The rows of WriteRows through a plain loop of prepared inserts on the
// account file's connection, inside the caller's transaction: the store's
// own insert texts, prepared once, and for each row every parameter bound
// from the loop's variables (the columns the rows leave at the items'
// defaults from default-made items, read once), stepped and reset. False
// when a statement would not prepare or a row was not stored.
bool WritePlainRows(sqlite3* db, int campaigns) {
  struct Prepared {
    sqlite3_stmt* stmt = nullptr;
    ~Prepared() { sqlite3_finalize(stmt); }
  };
  Prepared campaign, ad_group, keyword, creative;
  if (sqlite3_prepare_v2(db, campaign_columns::kInsertCampaignSql.text, -1, &campaign.stmt,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, ad_group_columns::kInsertAdGroupSql.text, -1, &ad_group.stmt,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, criterion_columns::kInsertKeywordSql.text, -1, &keyword.stmt,
                         nullptr) != SQLITE_OK ||
      sqlite3_prepare_v2(db, creative_columns::kInsertCreativeSql.text, -1, &creative.stmt,
                         nullptr) != SQLITE_OK) {
    return false;
  }
  // The binds below name every parameter of these texts.
  if (sqlite3_bind_parameter_count(campaign.stmt) != 14 ||
      sqlite3_bind_parameter_count(ad_group.stmt) != 9 ||
      sqlite3_bind_parameter_count(keyword.stmt) != 15 ||
      sqlite3_bind_parameter_count(creative.stmt) != 11) {
    return false;
  }
  const RyxCampaignItem c0;
  const RyxAdGroupItem g0;
  const RyxKeywordItem k0;
  const RyxCreativeItem t0;
  // Bound in place: every text lives until its row's step.
  const std::string first_line = "first line";
  const std::string second_line = "second line";
  const std::string display_url = "shop.example";
  auto text = [](sqlite3_stmt* stmt, int index, const std::string& value) {
    sqlite3_bind_text(stmt, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
  };
  auto step = [](sqlite3_stmt* stmt) {
    const bool done = sqlite3_step(stmt) == SQLITE_DONE;
    sqlite3_reset(stmt);
    return done;
  };
  int64_t criterion_id = (1LL << 31) + 1000;
  int32_t id = 1;
  bool stored = true;
  for (int c = 0; c < campaigns && stored; ++c) {
    const int32_t campaign_id = id++;
    const std::string campaign_name = "campaign " + std::to_string(c);
    sqlite3_stmt* s = campaign.stmt;
    sqlite3_bind_int(s, 1, campaign_id);
    text(s, 2, campaign_name);
    sqlite3_bind_int64(s, 3, 10000000);
    sqlite3_bind_int(s, 4, 20240101);
    sqlite3_bind_int(s, 5, c0.end_date());
    sqlite3_bind_int(s, 6, c0.opt_in_content() ? 1 : 0);
    sqlite3_bind_int(s, 7, c0.opt_in_search());
    sqlite3_bind_int(s, 8, c0.status());
    sqlite3_bind_int(s, 9, NORMAL);
    text(s, 10, c0.languages());
    text(s, 11, c0.countries());
    sqlite3_bind_int(s, 12, c0.complex_geo_target() ? 1 : 0);
    sqlite3_bind_int(s, 13, c0.enable_content_bids() ? 1 : 0);
    sqlite3_bind_int(s, 14, c0.targeting());
    stored = step(s);
    const int32_t campaign_local = static_cast<int32_t>(sqlite3_last_insert_rowid(db));
    for (int g = 0; g < kAdGroups && stored; ++g) {
      const int32_t ad_group_id = id++;
      const std::string ad_group_name = "ad group " + std::to_string(g);
      s = ad_group.stmt;
      sqlite3_bind_int(s, 1, ad_group_id);
      sqlite3_bind_int(s, 2, campaign_local);
      sqlite3_bind_int(s, 3, campaign_id);
      sqlite3_bind_int64(s, 4, 500000);
      sqlite3_bind_int64(s, 5, g0.max_cpm());
      text(s, 6, ad_group_name);
      sqlite3_bind_int(s, 7, g0.status());
      sqlite3_bind_int(s, 8, NORMAL);
      sqlite3_bind_int64(s, 9, g0.max_content_cpc());
      stored = step(s);
      const int32_t ad_group_local = static_cast<int32_t>(sqlite3_last_insert_rowid(db));
      s = keyword.stmt;
      for (int k = 0; k < kKeywords && stored; ++k) {
        const std::string keyword_text =
            "kw " + std::to_string(c) + "-" + std::to_string(g) + "-" + std::to_string(k);
        sqlite3_bind_int64(s, 1, criterion_id++);
        sqlite3_bind_int(s, 2, ad_group_local);
        sqlite3_bind_int(s, 3, ad_group_id);
        sqlite3_bind_int(s, 4, -1);
        sqlite3_bind_int(s, 5, -1);
        text(s, 6, k0.destination_url());
        sqlite3_bind_int64(s, 7, 1000000);
        sqlite3_bind_int(s, 8, k0.match_type());
        sqlite3_bind_int(s, 9, k0.negative() ? 1 : 0);
        sqlite3_bind_int(s, 10, k0.paused() ? 1 : 0);
        sqlite3_bind_int(s, 11, k0.status());
        text(s, 12, keyword_text);
        sqlite3_bind_int(s, 13, NORMAL);
        text(s, 14, k0.exemption_request());
        sqlite3_bind_int64(s, 15, k0.min_cpc());
        stored = step(s);
      }
      s = creative.stmt;
      for (int t = 0; t < kTextAds && stored; ++t) {
        const std::string headline = "ad " + std::to_string(t);
        const std::string destination = "http://shop.example/" + std::to_string(t);
        sqlite3_bind_int(s, 1, id++);
        sqlite3_bind_int(s, 2, ad_group_local);
        sqlite3_bind_int(s, 3, ad_group_id);
        sqlite3_bind_int(s, 4, t0.status());
        sqlite3_bind_int(s, 5, t0.disapproved() ? 1 : 0);
        text(s, 6, headline);
        text(s, 7, first_line);
        text(s, 8, second_line);
        text(s, 9, display_url);
        text(s, 10, destination);
        sqlite3_bind_int(s, 11, NORMAL);
        stored = step(s);
      }
    }
  }
  return stored;
}

// A digest of every row of the four item tables, every column's type and
// value, in the order of the local ids; 0 when they cannot be read.
uint64_t ItemRowsDigest(sqlite3* db) {
  uint64_t digest = 14695981039346656037ull;
  auto mix = [&digest](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      digest = (digest ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    }
  };
  for (const char* table : {"Campaigns", "AdGroups", "Keywords", "Creatives"}) {
    sqlite3_stmt* stmt = nullptr;
    const std::string sql = std::string("select * from ") + table + " order by localId;";
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) return 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int column = 0; column < sqlite3_column_count(stmt); ++column) {
        const int type = sqlite3_column_type(stmt, column);
        mix(&type, sizeof type);
        if (type == SQLITE_INTEGER) {
          const int64_t value = sqlite3_column_int64(stmt, column);
          mix(&value, sizeof value);
        } else if (type != SQLITE_NULL) {
          mix(sqlite3_column_blob(stmt, column),
              static_cast<size_t>(sqlite3_column_bytes(stmt, column)));
        }
      }
    }
    sqlite3_finalize(stmt);
  }
  return digest;
}

// How a raw load writes its rows: the store's item inserts, or the plain
// loop.
enum class RowWriter { kStore, kPlain };

// One raw load into a fresh account file in one transaction, commit
// included; with |indexes_after| the criterion indexes are dropped first
// and built again before the commit, as a first download does. False when
// a row, the indexes or the commit failed. The folder stays for the
// caller, who removes it.
bool LoadRows(const std::string& folder, int campaigns, RowWriter writer, bool indexes_after,
              std::unique_ptr<Database>* kept) {
  auto db = std::make_unique<Database>((folder + "ryx.db").c_str());
  db->Attach(kCustomerId);
  // The cache the download's writer works with.
  db->SetAccountCacheSizeKib(DbCreator::kDownloadCacheSizeKib);
  Statements* statements = db->statements();
  // As the first download: no commit-time checks.
  statements->SetCoordination(false);
  db->Begin();
  bool built = !indexes_after || db->DropCriterionIndexes();
  if (writer == RowWriter::kStore) {
    WriteRows(statements, campaigns);
  } else {
    built = WritePlainRows(RawConnections::Account(*db), campaigns) && built;
  }
  if (indexes_after) built = built && db->CreateCriterionIndexes() == sql_result::kOk;
  const bool committed = built && db->TryEnd(false);
  *kept = std::move(db);
  return committed;
}

// The digest of the store's raw load of |campaigns| campaigns, loaded once
// (not measured) into a folder of its own.
uint64_t StoreRowsDigest(int campaigns) {
  static std::map<int, uint64_t> digests;
  auto found = digests.find(campaigns);
  if (found != digests.end()) return found->second;
  const std::string folder = FreshFolder();
  std::unique_ptr<Database> db;
  const bool loaded = LoadRows(folder, campaigns, RowWriter::kStore, true, &db);
  const uint64_t digest = loaded ? ItemRowsDigest(RawConnections::Account(*db)) : 0;
  db.reset();
  std::filesystem::remove_all(folder);
  digests[campaigns] = digest;
  return digest;
}

// The raw load measured, with the fresh folder, its removal and the plain
// loop's check of its rows outside the timing.
void StoreRows(benchmark::State& state, RowWriter writer, bool indexes_after) {
  const int campaigns = static_cast<int>(state.range(0));
  const uint64_t expected = writer == RowWriter::kPlain ? StoreRowsDigest(campaigns) : 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = FreshFolder();
    state.ResumeTiming();

    std::unique_ptr<Database> db;
    const bool committed = LoadRows(folder, campaigns, writer, indexes_after, &db);

    state.PauseTiming();
    if (!committed) state.SkipWithError("a row, the indexes or the commit failed");
    if (committed && writer == RowWriter::kPlain) {
      const bool same = expected != 0 && ItemRowsDigest(RawConnections::Account(*db)) == expected;
      state.counters["same_rows"] = same ? 1 : 0;
    }
    db.reset();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}

// The raw loads' runs: one load a repetition, of 100,000 and 1,000,000
// keywords.
void RawLoadRuns(benchmark::internal::Benchmark* runs) {
  runs->ArgName("campaigns")
      ->Arg(10)
      ->Arg(100)
      ->Unit(benchmark::kSecond)
      ->Iterations(1)
      ->UseRealTime();
}

// The rows with every index kept current as they go in.
void BM_StoreRows(benchmark::State& state) { StoreRows(state, RowWriter::kStore, false); }
BENCHMARK(BM_StoreRows)->Apply(RawLoadRuns);

// The raw load the download is measured against: the same rows, the
// criterion indexes built after them, the same cache, one commit.
void BM_StoreRowsIndexesAfter(benchmark::State& state) {
  StoreRows(state, RowWriter::kStore, true);
}
BENCHMARK(BM_StoreRowsIndexesAfter)->Apply(RawLoadRuns);

// The raw load's floor: the same rows, indexes and commit through the
// plain loop.
void BM_PlainInsertsIndexesAfter(benchmark::State& state) {
  StoreRows(state, RowWriter::kPlain, true);
}
BENCHMARK(BM_PlainInsertsIndexesAfter)->Apply(RawLoadRuns);

// The download threads of the benchmarks over HTTPS.
constexpr int kTlsThreads = 5;

// The set-up of the downloads over HTTPS of one benchmark, undone when it
// ends: the seeded account, the endpoint, the download hooks with the
// tracked manager, kTlsThreads threads and batches of 20, and after each
// new seed an unmeasured download so that the service has written each
// answer (as BM_FullDownload's first download does). The service's delays and closing
// are the benchmark's to set; they go back to none at the end.
class TlsDownloads {
 public:
  explicit TlsDownloads(int campaigns) : service_(TlsService()) {
    const bool seeded = SeedShape(campaigns, service_);
    WRyxApplication::endpoint_ = service_->base_url();
    Database::SetDownloadHooks(&kTrackedHooks);
    WRyxApplication::download_threads_ = kTlsThreads;
    WRyxApplication::adgroups_per_request_ = 20;
    if (seeded) {
      std::string folder;
      int32_t result = 0;
      Download(&folder, &result).reset();
      std::filesystem::remove_all(folder);
    }
  }
  ~TlsDownloads() {
    service_->SetOptions(
        {{"connect_delay_ms", 0}, {"request_delay_ms", 0}, {"close_connections", false}});
    WRyxApplication::endpoint_ = Service()->base_url();
    Database::SetDownloadHooks(nullptr);
  }
  TlsDownloads(const TlsDownloads&) = delete;
  TlsDownloads& operator=(const TlsDownloads&) = delete;

  FakeService* service() const { return service_; }

 private:
  FakeService* service_;
};

// The full download over HTTPS, each new connection delayed by delay_ms
// before its handshake (a network's round trips), with each thread keeping
// its connection (reuse:1) against the service closing every connection
// after its answer (reuse:0, the baseline). Counters: the connections and
// handshakes the service accepted, and the calls.
void BM_FullDownloadTls(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  const int delay_ms = static_cast<int>(state.range(1));
  const bool reuse = state.range(2) != 0;
  TlsDownloads downloads(campaigns);
  FakeService* service = downloads.service();
  service->SetOptions({{"connect_delay_ms", delay_ms}, {"close_connections", !reuse}});
  for (auto _ : state) {
    state.PauseTiming();
    service->ResetConnections();
    service->ClearRequests();
    state.ResumeTiming();

    std::string folder;
    int32_t result = 0;
    std::unique_ptr<Database> db = Download(&folder, &result);

    state.PauseTiming();
    if (db->CheckProgress()->state() != DOWNLOAD_DONE || result != -1) {
      // The timer stays paused: a skipped run may not resume it.
      state.SkipWithError(("download ended with " + std::to_string(result)).c_str());
      db.reset();
      std::filesystem::remove_all(folder);
      break;
    }
    const nlohmann::json counts = service->Connections();
    state.counters["connections"] = counts.value("connections", -1);
    state.counters["handshakes"] = counts.value("handshakes", -1);
    state.counters["calls"] = static_cast<double>(service->Requests().size());
    db.reset();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FullDownloadTls)
    ->ArgNames({"campaigns", "delay_ms", "reuse"})
    ->Args({10, 0, 1})
    ->Args({10, 50, 1})
    ->Args({10, 0, 0})
    ->Args({10, 50, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// What the service's records of one download say about its critical path
// (FullDownloadManager's threads, told apart by the operations each makes).
struct DownloadPath {
  int writer_calls = 0;    // the account and the campaign list
  int campaign_calls = 0;  // each campaign's ad groups and negatives
  int fetch_calls = 0;     // each batch's creatives and criteria
  int batches = 0;
  int writer_connections = 0;
  // The chain: the writer's calls, then the campaign thread's, then the
  // last campaign's batch, each waiting for the one before.
  int chain_calls() const {
    return writer_calls + campaign_calls + (batches ? (fetch_calls + batches - 1) / batches : 0);
  }
  // The fetch threads' calls shared out evenly.
  int pool_calls(int threads) const { return (fetch_calls + threads - 1) / threads; }
  int path_calls(int threads) const { return std::max(chain_calls(), pool_calls(threads)); }
};

DownloadPath PathOf(const nlohmann::json& records) {
  DownloadPath path;
  std::set<int> writer_connections;
  for (const nlohmann::json& record : records) {
    const std::string operation = record.value("operation", "");
    if (operation == "getAccountInfo" || operation == "getAllBrovantCampaigns") {
      ++path.writer_calls;
      writer_connections.insert(record.value("connection", -1));
    } else if (operation == "getAllAdGroups" || operation == "getCampaignNegativeCriteria") {
      ++path.campaign_calls;
    } else if (operation == "getAllCreativesList" || operation == "getAllCriteriaList") {
      ++path.fetch_calls;
      if (operation == "getAllCreativesList") ++path.batches;
    }
  }
  path.writer_connections = static_cast<int>(writer_connections.size());
  return path;
}

// The full download over HTTPS on a network's latency: every answer held
// request_delay_ms and every new connection connect_delay_ms, beside its
// critical-path bound counted in the same iteration: an undelayed download
// of the same account run just before it (not measured) plus, times the
// delay, the calls on the critical path (the longer of the chain and the
// pool's share, DownloadPath) and the new connections on the chain (the
// writer's; each other thread opens its own when it starts, while the calls
// its first work waits for are out). Counters: `undelayed_s`, `bound_s`,
// `ratio` (wall over the bound), `over_undelayed` (wall over the undelayed
// run), the calls of the chain, the pool and the path, the connections on
// the chain, and the connections and calls the service saw.
void BM_DownloadLatency(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  const int request_delay_ms = static_cast<int>(state.range(1));
  const int connect_delay_ms = static_cast<int>(state.range(2));
  const int threads = kTlsThreads;
  TlsDownloads downloads(campaigns);
  FakeService* service = downloads.service();
  // One download: its wall time, and false with the benchmark skipped when
  // it failed. The timer stays as it is.
  auto download = [&](double* wall_s) {
    service->ResetConnections();
    service->ClearRequests();
    const auto started = std::chrono::steady_clock::now();
    std::string folder;
    int32_t result = 0;
    std::unique_ptr<Database> db = Download(&folder, &result);
    *wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const bool done = db->CheckProgress()->state() == DOWNLOAD_DONE && result == -1;
    db.reset();
    std::filesystem::remove_all(folder);
    if (!done) state.SkipWithError(("download ended with " + std::to_string(result)).c_str());
    return done;
  };
  for (auto _ : state) {
    state.PauseTiming();
    service->SetOptions({{"request_delay_ms", 0}, {"connect_delay_ms", 0}});
    double undelayed_s = 0;
    // The timer stays paused: a skipped run may not resume it.
    if (!download(&undelayed_s)) break;
    service->SetOptions(
        {{"request_delay_ms", request_delay_ms}, {"connect_delay_ms", connect_delay_ms}});
    state.ResumeTiming();

    double wall_s = 0;
    const bool done = download(&wall_s);

    state.PauseTiming();
    if (!done) break;
    const DownloadPath path = PathOf(service->Requests());
    const double bound_s = undelayed_s + (path.path_calls(threads) * request_delay_ms +
                                          path.writer_connections * connect_delay_ms) /
                                             1000.0;
    state.counters["undelayed_s"] = undelayed_s;
    state.counters["bound_s"] = bound_s;
    state.counters["ratio"] = wall_s / bound_s;
    state.counters["over_undelayed"] = wall_s / undelayed_s;
    state.counters["chain_calls"] = path.chain_calls();
    state.counters["pool_calls"] = path.pool_calls(threads);
    state.counters["path_calls"] = path.path_calls(threads);
    state.counters["path_connections"] = path.writer_connections;
    state.counters["connections"] = service->Connections().value("connections", -1);
    state.counters["calls"] = static_cast<double>(service->Requests().size());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_DownloadLatency)
    ->ArgNames({"campaigns", "request_delay_ms", "connect_delay_ms"})
    ->Args({10, 0, 50})
    ->Args({10, 50, 50})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::AddMachineContext();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
