// The duplicate keyword finder at account scale: a full search over
// 1,000,000 keywords, and 10,000 single keyword edits in one transaction
// with the finder in place. The account file is built once per run in a
// temporary folder through the item model and removed at exit.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_account.h"
#include "store/account_item.h"
#include "store/database.h"
#include "store/find_duplicates.h"
#include "store/ryx_ad_group_item.h"
#include "store/ryx_campaign_item.h"
#include "store/ryx_keyword_item.h"
#include "store/statements.h"

namespace {

constexpr int kEditsPerTransaction = 10000;

using bench::SharedAccount;

// How many keywords sit in some clique, through the finder's own look-up.
int64_t KeywordsInCliques(Database* db) {
  int64_t members = 0;
  for (int32_t id : SharedAccount()->keyword_ids()) {
    int32_t size = 0;
    if (db->statements()->FindCliqueByKeywordId(id, &size) >= 0) ++members;
  }
  return members;
}

// A full search: both clique tables emptied and every keyword grouped, in
// one transaction level, committed.
void BM_FullSearch(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  for (auto _ : state) {
    db->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_AD_GROUP,
                              /*word_order_matters=*/state.range(0) != 0,
                              /*by_match_type=*/false, /*negatives_apart=*/false);
  }
  state.counters["keywords"] = static_cast<double>(SharedAccount()->keyword_ids().size());
  state.counters["in_cliques"] = static_cast<double>(KeywordsInCliques(db));
}
BENCHMARK(BM_FullSearch)
    ->ArgName("word_order_matters")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 10,000 keywords edited one by one through the item model inside one
// transaction, with the finder of a search in place: every other edit only
// changes the case of the text (the keyword stays in its clique), the rest
// change a word (it leaves). Each iteration edits other keywords, so every
// one starts from the search's cliques. Includes the commit with its
// commit-time checks.
void BM_EditsInOneTransaction(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  Statements* statements = db->statements();
  const std::vector<int32_t>& ids = SharedAccount()->keyword_ids();
  db->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_AD_GROUP, false, false, false);
  size_t next = 0;
  for (auto _ : state) {
    db->Begin();
    for (int i = 0; i < kEditsPerTransaction; ++i) {
      RyxKeywordItem keyword;
      keyword.set_local_id(ids[next]);
      next = (next + 97) % ids.size();
      if (!statements->FillKeyword(&keyword)) continue;
      std::string text = keyword.text();
      if (i % 2 == 0) {
        for (char& c : text) c = c == 'w' ? 'W' : c == 'W' ? 'w' : c;
      } else {
        text += " edited";
      }
      keyword.set_text(text);
      keyword.Update(statements);
    }
    db->TryEnd(false);
  }
  state.counters["edits_per_transaction"] = kEditsPerTransaction;
}
BENCHMARK(BM_EditsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fills the code tables with |rows| keyword code rows, one on each of the
// first |rows| keywords of the account (code 3009, which no commit-time
// check removes), with their ad groups' and campaigns' counts, or empties
// them (0). Set-up, not measured.
void SetKeywordCodeRows(Database* db, int64_t rows) {
  static int64_t current = -1;
  if (rows == current) return;
  current = rows;
  sqlite3* file = db->account_db();
  const std::string script =
      "begin; delete from keyworderrwarn; delete from adgrouperrwarn; delete from "
      "campaignerrwarn; insert into keyworderrwarn (localkeywordid, code) select localid, "
      "3009 from keywords order by localid limit " +
      std::to_string(rows) +
      "; insert into adgrouperrwarn (localadgroupid, code, count) select k.localadgroupid, "
      "3009, count(*) from keyworderrwarn e join keywords k on k.localid = e.localkeywordid "
      "group by 1; insert into campaignerrwarn (localcampaignid, code, count) select "
      "a.localcampaignid, 3009, sum(e.count) from adgrouperrwarn e join adgroups a on "
      "a.localid = e.localadgroupid group by 1; commit;";
  char* error = nullptr;
  if (sqlite3_exec(file, script.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    fprintf(stderr, "could not set the code rows: %s\n", error ? error : "");
    sqlite3_free(error);
    abort();
  }
}

// The user's path at commit: state.range(0) keyword text edits through
// Database::ScheduleEdit (each makes an in-place pair) in one transaction,
// commit and its commit-time checks included, with state.range(1)
// KeywordErrWarn rows in the account. state.range(2) picks how the code
// removals under a parent find their rows: 0 by the table's size (the
// store's default), 1 the whole-table scan alone (the former behaviour, the
// baseline). Each edit takes the next keyword still as downloaded, in
// strides that put consecutive edits in different ad groups.
void BM_ScheduleEditsWithCodeRows(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  Statements* statements = db->statements();
  const std::vector<int32_t>& ids = SharedAccount()->keyword_ids();
  SetKeywordCodeRows(db, state.range(1));
  statements->set_code_removal_form(state.range(2) == 0 ? Statements::kCodeRemovalBySize
                                                        : Statements::kCodeRemovalScan);
  static size_t next = 0;
  for (auto _ : state) {
    db->Begin();
    for (int64_t i = 0; i < state.range(0); ++i) {
      RyxKeywordItem keyword;
      do {
        keyword.set_local_id(ids[next]);
        next = (next + 97) % ids.size();
      } while (!statements->FillKeyword(&keyword) || keyword.state() != NORMAL);
      keyword.set_text(keyword.text() + " x");
      db->ScheduleEdit(&keyword);
    }
    db->TryEnd(false);
  }
  statements->set_code_removal_form(Statements::kCodeRemovalBySize);
  state.counters["edits"] = static_cast<double>(state.range(0));
  state.counters["code_rows"] = static_cast<double>(state.range(1));
}
BENCHMARK(BM_ScheduleEditsWithCodeRows)
    ->ArgNames({"edits", "code_rows", "scan_only"})
    ->Args({100, 0, 1})
    ->Args({100, 0, 0})
    ->Args({10000, 0, 1})
    ->Args({10000, 0, 0})
    ->Args({100, 1000000, 0})
    ->Args({10000, 1000000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// The baseline at scale reads the whole code table for every touched ad
// group and code: one run of 100 edits is enough to show it.
BENCHMARK(BM_ScheduleEditsWithCodeRows)
    ->ArgNames({"edits", "code_rows", "scan_only"})
    ->Args({100, 1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::AddCustomContext("cpu_model", bench::CpuModel());
  benchmark::AddCustomContext("hardware_threads",
                              std::to_string(std::thread::hardware_concurrency()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Building the account is not measured.
  fprintf(stderr, "Building an account of %d keywords...\n",
          bench::kCampaigns * bench::kAdGroupsPerCampaign * bench::kKeywordsPerAdGroup);
  SharedAccount();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete SharedAccount();
  return 0;
}
