// Posting a large account's new keywords, against a baseline in the same run:
// - BM_UploadNewKeywords: 100,000 new keywords in 40 ad groups of 2,500 (each
//   ad group on the service with a text ad), posted from the start of the
//   upload worker (MasterPostManager over PostHelper) until it has ended,
//   against the loopback test service, which records no bodies. Before it
//   adds under an ad group the service held already, the upload lists the
//   ad group (getAllCriteria), so that an item another copy of the account
//   added there is taken instead of added twice. New items go to the
//   service per parent without a size limit, so the run must make exactly
//   one getAllCriteria and one addCriteria per ad group and no other call;
//   a run that does otherwise, or does not complete, is reported as an
//   error. existing_per_ad_group keywords per ad group are on the service
//   and in the account already (what the listings read; 22,500 makes an
//   account of 1,000,000 keywords): `listing_s` is the service's handling
//   time of the listings, `listing_share` its share of `service_s`.
// - The baseline is the test service's own handling time of those calls
//   (each record's handling_seconds: from the request read to the answer
//   written), summed over the run: `service_s`. `client_s` is the rest of
//   the wall time (building and sending the requests, reading the answers,
//   the store's work) and `ratio` the wall time over the baseline;
//   `client_cpu_s` the processor time the client used meanwhile, and
//   `cpu_ratio` the service's time with it over the service's time (the
//   ratio where the client never waits for a core).
// - BM_UploadNewKeywordsTls and BM_UploadLatency: 10,000 new keywords over
//   HTTPS with a network's round trips on new connections and on every
//   call, beside a baseline or a critical-path bound (see each).
// Building the account file and seeding the service are not measured.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "bench/bench_account.h"
#include "bench/bench_service.h"
#include "service/ryx_soap_header.h"
#include "settings/ryx_settings.h"
#include "store/database.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/items/upload_report.h"
#include "store/rows/item_state.h"
#include "testing/fake_service.h"
#include "upload/master_post_manager.h"
#include "upload/post_helper.h"

namespace {

constexpr const char* kLogin = "bench@example.com";
constexpr const char* kPassword = "bench-pw";
constexpr int kCustomerId = 1000;
constexpr int kAdGroups = 40;

// The service the run calls: the plain one unless a benchmark over HTTPS
// points it elsewhere.
FakeService* g_service = nullptr;
FakeService* Service() { return g_service ? g_service : bench::SharedService(); }

// The service's account: one campaign of |kAdGroups| ad groups with one
// text ad and |existing| keywords each. Returns the first ad group id
// (they count up), or -1; the first keyword id (they count up, ad group
// by ad group) in |*first_keyword|.
int32_t SeedService(int existing, int64_t* first_keyword) {
  nlohmann::json ids = Service()->SeedShape({{"customer_id", kCustomerId},
                                             {"login", kLogin},
                                             {"password", kPassword},
                                             {"campaigns", 1},
                                             {"ad_groups", kAdGroups},
                                             {"keywords", existing},
                                             {"text_ads", 1}});
  if (!ids.is_object() || !Service()->ClearRequests() || !Service()->ResetConnections()) {
    return -1;
  }
  *first_keyword = existing > 0 ? ids["keywords"][0].get<int64_t>() : -1;
  return ids["ad_groups"][0].get<int32_t>();
}

std::string FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "upload_bench_XXXXXX").string();
  if (!mkdtemp(&pattern[0])) {
    perror("mkdtemp");
    exit(1);
  }
  return pattern + "/";
}

// The local account as downloaded from the seeded service (ad group ids
// from |first_ad_group|, the campaign's id one below, |existing| keywords
// per ad group with ids from |first_keyword|), with |per_ad_group| new
// keywords in each ad group. False when the commit fails.
bool BuildAccount(const std::string& folder, int32_t first_ad_group, int per_ad_group, int existing,
                  int64_t first_keyword) {
  Database db((folder + "ryx.db").c_str());
  if (!db.Attach(kCustomerId)) return false;
  Statements* statements = db.statements();
  // As a download writes: no commit-time checks (the ad groups have their
  // text ads, so no creative code is due).
  statements->SetCoordination(false);
  db.Begin();
  RyxCampaignItem campaign;
  campaign.set_campaign_id(first_ad_group - 1);
  campaign.set_name("campaign 1");
  campaign.set_daily_budget(10000000);
  campaign.set_start_date(20240101);
  campaign.set_state(NORMAL);
  const int32_t campaign_local = campaign.Insert(statements);
  for (int g = 0; g < kAdGroups; ++g) {
    RyxAdGroupItem ad_group;
    ad_group.set_ad_group_id(first_ad_group + g);
    ad_group.set_campaign_id(campaign.campaign_id());
    ad_group.set_local_campaign_id(campaign_local);
    ad_group.set_name("ad group " + std::to_string(g));
    ad_group.set_max_cpc(500000);
    ad_group.set_state(NORMAL);
    const int32_t ad_group_local = ad_group.Insert(statements);
    RyxCreativeItem creative;
    creative.set_creative_id(first_ad_group + kAdGroups + g);
    creative.set_ad_group_id(ad_group.ad_group_id());
    creative.set_local_ad_group_id(ad_group_local);
    creative.set_headline("ad");
    creative.set_description1("first line");
    creative.set_description2("second line");
    creative.set_display_url("shop.example");
    creative.set_destination_url("http://shop.example/");
    creative.set_state(NORMAL);
    creative.Insert(statements);
    for (int k = 0; k < existing; ++k) {
      RyxKeywordItem keyword;
      keyword.set_criterion_id(first_keyword + static_cast<int64_t>(g) * existing + k);
      keyword.set_ad_group_id(ad_group.ad_group_id());
      keyword.set_local_ad_group_id(ad_group_local);
      keyword.set_text("kw 1-" + std::to_string(g + 1) + "-" + std::to_string(k + 1));
      keyword.set_max_cpc(1000000);
      keyword.set_state(NORMAL);
      keyword.Insert(statements);
    }
    for (int k = 0; k < per_ad_group; ++k) {
      RyxKeywordItem keyword;
      keyword.set_ad_group_id(ad_group.ad_group_id());
      keyword.set_local_ad_group_id(ad_group_local);
      keyword.set_text("new keyword " + std::to_string(g) + "-" + std::to_string(k));
      keyword.set_max_cpc(1000000);
      keyword.set_state(NEW);
      keyword.Insert(statements);
    }
  }
  return db.TryEnd(false);
}

// Seeds the service and builds the local account with |per_ad_group| new
// keywords and |existing| downloaded ones in each ad group into a fresh
// folder, |*folder|. False when either failed. Not measured.
bool PrepareUpload(int per_ad_group, int existing, std::string* folder) {
  int64_t first_keyword = -1;
  const int32_t first_ad_group = SeedService(existing, &first_keyword);
  *folder = FreshFolder();
  return first_ad_group >= 0 &&
         BuildAccount(*folder, first_ad_group, per_ad_group, existing, first_keyword);
}

// The processor time this process (not the test service) has used, in
// seconds.
double ProcessCpuSeconds() {
  struct rusage usage;
  if (getrusage(RUSAGE_SELF, &usage) != 0) return 0;
  auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Posts every change of the account in |folder|, from the start of the
// upload worker until it has ended; the wall time in seconds, or -1 when
// the worker did not start. The processor time the client used meanwhile
// goes to |*cpu_s| when given.
double PostAll(const std::string& folder, UploadReport* report, double* cpu_s = nullptr) {
  RyxSoapHeader header;
  header.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
  const double cpu_before = ProcessCpuSeconds();
  const auto started = std::chrono::steady_clock::now();
  {
    MasterPostManager manager(folder + "ryx.db", new PostHelper(&header, report, kCustomerId));
    if (manager.Execute(false) == nullptr) return -1;
    manager.Join();
  }
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (cpu_s) *cpu_s = ProcessCpuSeconds() - cpu_before;
  return wall_s;
}

// What the service saw of the last upload.
struct Seen {
  int add_calls = 0;
  int list_calls = 0;
  int calls = 0;
  double service_s = 0;  // the service's own handling time, summed
  double list_s = 0;     // the same of the listings
};

// The service's records of the last upload, and why it does not count
// ("" when it does): it must complete, make one getAllCriteria and one
// addCriteria per ad group and no other call, and count every keyword
// succeeded.
std::string CheckUpload(const UploadReport& report, int per_ad_group, Seen* seen) {
  std::map<std::string, int> calls;
  for (const nlohmann::json& r : Service()->Requests()) {
    const std::string operation = r.value("operation", "");
    ++calls[operation];
    ++seen->calls;
    seen->service_s += r.value("handling_seconds", 0.0);
    if (operation == "getAllCriteria") seen->list_s += r.value("handling_seconds", 0.0);
  }
  seen->add_calls = calls["addCriteria"];
  seen->list_calls = calls["getAllCriteria"];
  if (report.indicator() != UPLOAD_COMPLETED || report.error_code() != -1) {
    return "the upload ended with " + std::to_string(report.error_code());
  }
  if (seen->add_calls != kAdGroups || seen->list_calls != kAdGroups || calls.size() != 2) {
    return "the upload did not make one getAllCriteria and one addCriteria per ad group and "
           "no other call";
  }
  if (report.positive_total() != kAdGroups * per_ad_group) {
    return "not every keyword was counted succeeded";
  }
  return "";
}

// The runs of one benchmark, |per_ad_group| new keywords and |existing|
// downloaded ones in each ad group.
void RunUploads(benchmark::State& state, int per_ad_group, int existing = 0) {
  for (auto _ : state) {
    state.PauseTiming();
    std::string folder;
    if (!PrepareUpload(per_ad_group, existing, &folder)) {
      state.SkipWithError("the service or the account could not be set up");
      break;
    }
    UploadReport report(nullptr);
    state.ResumeTiming();

    double cpu_s = 0;
    const double wall_s = PostAll(folder, &report, &cpu_s);

    state.PauseTiming();
    if (wall_s < 0) state.SkipWithError("the worker did not start");
    Seen seen;
    const std::string failure = CheckUpload(report, per_ad_group, &seen);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    state.counters["keywords"] = report.positive_total();
    state.counters["calls"] = seen.add_calls;
    state.counters["listings"] = seen.list_calls;
    state.counters["listing_s"] = seen.list_s;
    state.counters["listing_share"] = seen.service_s > 0 ? seen.list_s / seen.service_s : 0;
    state.counters["service_s"] = seen.service_s;
    state.counters["client_s"] = wall_s - seen.service_s;
    // The client's own processor time, which a loaded machine's waits for
    // a core leave out: over the service's time, the bound of the ratio.
    state.counters["client_cpu_s"] = cpu_s;
    state.counters["cpu_ratio"] =
        seen.service_s > 0 ? (seen.service_s + cpu_s) / seen.service_s : 0;
    state.counters["ratio"] = seen.service_s > 0 ? wall_s / seen.service_s : 0;
    const nlohmann::json counts = Service()->Connections();
    state.counters["connections"] = counts.value("connections", -1);
    state.counters["handshakes"] = counts.value("handshakes", -1);
    std::filesystem::remove_all(folder);
    state.ResumeTiming();
  }
}

void BM_UploadNewKeywords(benchmark::State& state) {
  RunUploads(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}
BENCHMARK(BM_UploadNewKeywords)
    ->ArgNames({"keywords_per_ad_group", "existing_per_ad_group"})
    ->Args({2500, 0})
    ->Args({2500, 2500})
    ->Args({2500, 22500})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The same over HTTPS, each new connection delayed by delay_ms before its
// handshake (a network's round trips), with the worker keeping its
// connection (reuse:1) against the service closing every connection after
// its answer (reuse:0, the baseline).
void BM_UploadNewKeywordsTls(benchmark::State& state) {
  g_service = bench::SharedTlsService();
  RyxSettings::endpoint_ = g_service->base_url();
  g_service->SetOptions(
      {{"connect_delay_ms", state.range(1)}, {"close_connections", state.range(2) == 0}});
  RunUploads(state, static_cast<int>(state.range(0)));
  g_service->SetOptions({{"connect_delay_ms", 0}, {"close_connections", false}});
  g_service = nullptr;
  RyxSettings::endpoint_ = Service()->base_url();
}
BENCHMARK(BM_UploadNewKeywordsTls)
    ->ArgNames({"keywords_per_ad_group", "delay_ms", "reuse"})
    ->Args({250, 0, 1})
    ->Args({250, 50, 1})
    ->Args({250, 0, 0})
    ->Args({250, 50, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

// The upload of BM_UploadNewKeywordsTls on a network's latency: every
// answer held request_delay_ms and every new connection connect_delay_ms,
// beside its critical-path bound counted in the same iteration. The upload
// makes its calls one after another on one thread, so every call and every
// new connection lies on that path: the bound is an undelayed upload of
// the same account run just before it (not measured) plus each call times
// the request delay and each connection the service accepted times the
// connect delay. Counters: `undelayed_s`, `bound_s`, `ratio` (wall over the
// bound), `over_undelayed`, the calls and connections on the path.
void BM_UploadLatency(benchmark::State& state) {
  const int per_ad_group = static_cast<int>(state.range(0));
  const int request_delay_ms = static_cast<int>(state.range(1));
  const int connect_delay_ms = static_cast<int>(state.range(2));
  g_service = bench::SharedTlsService();
  RyxSettings::endpoint_ = g_service->base_url();
  // One upload of a freshly seeded service and account: the wall time and
  // what the service saw; false, with the benchmark skipped, when it fails.
  // The timer stays as it is.
  auto upload = [&](double* wall_s, Seen* seen, bool timed) {
    std::string folder;
    const bool prepared = PrepareUpload(per_ad_group, 0, &folder);
    UploadReport report(nullptr);
    if (timed) state.ResumeTiming();
    *wall_s = prepared ? PostAll(folder, &report) : -1;
    if (timed) state.PauseTiming();
    std::string failure = !prepared     ? "the service or the account could not be set up"
                          : *wall_s < 0 ? "the worker did not start"
                                        : CheckUpload(report, per_ad_group, seen);
    std::filesystem::remove_all(folder);
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    return failure.empty();
  };
  for (auto _ : state) {
    state.PauseTiming();
    g_service->SetOptions({{"request_delay_ms", 0}, {"connect_delay_ms", 0}});
    double undelayed_s = 0;
    Seen undelayed;
    // The timer stays paused: a skipped run may not resume it.
    if (!upload(&undelayed_s, &undelayed, false)) break;
    g_service->SetOptions(
        {{"request_delay_ms", request_delay_ms}, {"connect_delay_ms", connect_delay_ms}});
    double wall_s = 0;
    Seen seen;
    if (!upload(&wall_s, &seen, true)) break;
    const int connections = Service()->Connections().value("connections", -1);
    const double bound_s =
        undelayed_s + (seen.calls * request_delay_ms + connections * connect_delay_ms) / 1000.0;
    state.counters["undelayed_s"] = undelayed_s;
    state.counters["bound_s"] = bound_s;
    state.counters["ratio"] = wall_s / bound_s;
    state.counters["over_undelayed"] = wall_s / undelayed_s;
    state.counters["path_calls"] = seen.calls;
    state.counters["path_connections"] = connections;
    state.counters["service_s"] = seen.service_s;
    state.ResumeTiming();
  }
  g_service->SetOptions({{"request_delay_ms", 0}, {"connect_delay_ms", 0}});
  g_service = nullptr;
  RyxSettings::endpoint_ = Service()->base_url();
}
BENCHMARK(BM_UploadLatency)
    ->ArgNames({"keywords_per_ad_group", "request_delay_ms", "connect_delay_ms"})
    ->Args({250, 50, 50})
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
