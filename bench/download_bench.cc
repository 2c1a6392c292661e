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
// - BM_FullDownloadTls and BM_DownloadLatency: the same download over
//   HTTPS with a network's round trips on new connections and on every
//   call, beside its critical-path bound (see each).
// Seeding the service and a first download that makes the service write
// each answer once are not measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/wryx_application.h"
#include "bench/bench_account.h"
#include "bench/bench_service.h"
#include "download/full_download_manager.h"
#include "store/account_item.h"
#include "store/base/sql_result.h"
#include "store/database.h"
#include "store/download_hooks.h"
#include "store/rows/item_state.h"
#include "store/ryx_ad_group_item.h"
#include "store/ryx_campaign_item.h"
#include "store/ryx_creative_item.h"
#include "store/ryx_keyword_item.h"
#include "store/schema/db_creator.h"
#include "store/statements.h"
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

// The rows written into a fresh account file in one transaction, commit
// included; with |indexes_after| the criterion indexes are dropped first
// and built again before the commit, as a first download does.
void StoreRows(benchmark::State& state, bool indexes_after) {
  const int campaigns = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    const std::string folder = FreshFolder();
    auto db = std::make_unique<Database>((folder + "ryx.db").c_str());
    state.ResumeTiming();

    db->Attach(kCustomerId);
    // The cache the download's writer works with.
    db->SetAccountCacheSizeKib(DbCreator::kDownloadCacheSizeKib);
    Statements* statements = db->statements();
    // As the first download: no commit-time checks.
    statements->SetCoordination(false);
    db->Begin();
    bool built = !indexes_after || db->DropCriterionIndexes();
    WriteRows(statements, campaigns);
    if (indexes_after) built = built && db->CreateCriterionIndexes() == sql_result::kOk;
    const bool committed = built && db->TryEnd(false);

    state.PauseTiming();
    if (!committed) state.SkipWithError("the indexes or the commit failed");
    db.reset();
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}

// The rows with every index kept current as they go in.
void BM_StoreRows(benchmark::State& state) { StoreRows(state, false); }
BENCHMARK(BM_StoreRows)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The raw load the download is measured against: the same rows, the
// criterion indexes built after them, the same cache, one commit.
void BM_StoreRowsIndexesAfter(benchmark::State& state) { StoreRows(state, true); }
BENCHMARK(BM_StoreRowsIndexesAfter)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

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
