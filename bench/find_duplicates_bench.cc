// The duplicate keyword finder at account scale: a full search over
// 1,000,000 keywords, and 10,000 single keyword edits in one transaction
// with the finder in place. The account file is built once per run in a
// temporary folder through the item model and removed at exit. The
// searches read the shared account, which no benchmark changes; each run
// of an edit benchmark edits a copy of its own, made from the files as
// built, so that every benchmark meets the same account in any order.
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
#include <utility>
#include <vector>

#include "bench/bench_account.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/find_duplicates.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"

namespace {

constexpr int kEditsPerTransaction = 10000;

using bench::SharedAccount;

// Runs |sql| on |db|, aborting the program when it fails (set-up and
// baseline statements only).
void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    fprintf(stderr, "%s failed: %s\n", sql, error ? error : "");
    sqlite3_free(error);
    abort();
  }
}

int64_t SelectInt(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    value = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return value;
}

// A digest of every keyword row that a search reads (id, parents, state,
// text, match type, negative), in the order of the local ids.
uint64_t KeywordRowsDigest(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  uint64_t digest = 14695981039346656037ull;
  auto mix = [&digest](const void* bytes, size_t size) {
    for (size_t i = 0; i < size; ++i) {
      digest = (digest ^ static_cast<const unsigned char*>(bytes)[i]) * 1099511628211ull;
    }
  };
  if (sqlite3_prepare_v2(db,
                         "select localid, localadgroupid, localcampaignid, state, matchtype, "
                         "negative, text from keywords order by localid;",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    return 0;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int column = 0; column < 6; ++column) {
      const int64_t value = sqlite3_column_int64(stmt, column);
      mix(&value, sizeof value);
    }
    mix(sqlite3_column_text(stmt, 6), static_cast<size_t>(sqlite3_column_bytes(stmt, 6)));
  }
  sqlite3_finalize(stmt);
  return digest;
}

// The shared account's keyword rows as built, taken before any benchmark.
uint64_t& BuiltDigest() {
  static uint64_t digest = 0;
  return digest;
}

// The folder holding a copy of the account files as built, made before any
// benchmark ran; the edit benchmarks copy their accounts from it.
std::string AsBuiltFolder() { return SharedAccount()->dir() + "/as_built"; }

// Takes the digest and the copy of the account as built; false when the
// copy cannot be made. Set-up, not measured.
bool KeepAccountAsBuilt() {
  BuiltDigest() = KeywordRowsDigest(RawConnections::Account(*SharedAccount()->db()));
  return bench::CopyAccountFiles(SharedAccount()->dir(), AsBuiltFolder(),
                                 SharedAccount()->login_id()) != nullptr;
}

// A copy of the account as built for one run of an edit benchmark, in the
// folder |name| (the last run's copy replaced). Null when it cannot be made.
std::unique_ptr<Database> AccountAsBuilt(const std::string& name) {
  return bench::CopyAccountFiles(AsBuiltFolder(), SharedAccount()->dir() + "/" + name,
                                 SharedAccount()->login_id());
}

// A search measures the account as built: false, with the benchmark
// failed, when some benchmark changed the shared account's keywords.
bool SharedAccountAsBuilt(benchmark::State& state) {
  if (KeywordRowsDigest(RawConnections::Account(*SharedAccount()->db())) == BuiltDigest())
    return true;
  state.SkipWithError("the shared account's keywords are no longer as built");
  return false;
}

// The groups of two or more that the first search of a word-order mode
// found, the finder's or its baseline's. Every later search of that mode,
// either's, must find the same, else the two measured different work: false,
// with the benchmark failed, when they differ.
bool SameGroupsAsFirstSearch(benchmark::State& state, bool word_order_matters, int64_t groups,
                             int64_t members) {
  static std::pair<int64_t, int64_t> first[2] = {{-1, -1}, {-1, -1}};
  std::pair<int64_t, int64_t>& expected = first[word_order_matters ? 1 : 0];
  if (expected.first < 0) expected = {groups, members};
  if (expected == std::make_pair(groups, members)) return true;
  state.SkipWithError("the finder and its baseline found different groups on the same account");
  return false;
}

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
  const bool word_order_matters = state.range(0) != 0;
  if (!SharedAccountAsBuilt(state)) return;
  for (auto _ : state) {
    db->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_AD_GROUP, word_order_matters,
                              /*by_match_type=*/false, /*negatives_apart=*/false);
  }
  const int64_t cliques =
      SelectInt(RawConnections::Account(*db), "select count(*) from FindDuplicatesCliques;");
  const int64_t in_cliques = KeywordsInCliques(db);
  state.counters["keywords"] = static_cast<double>(SharedAccount()->keyword_ids().size());
  state.counters["in_cliques"] = static_cast<double>(in_cliques);
  state.counters["cliques"] = static_cast<double>(cliques);
  SameGroupsAsFirstSearch(state, word_order_matters, cliques, in_cliques);
}
BENCHMARK(BM_FullSearch)
    ->ArgName("word_order_matters")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The rows of the finder's scan (the current local view: ad-group keywords,
// then campaign-level ones), each text reduced by the finder's own
// canonical form, grouped by SQLite in one statement into a table of the
// groups of two or more. States 1, 3, 5, 7 and 9 are the live ones.
constexpr char kBaselineGroups[] =
    "create table BaselineCliques as "
    "select localcampaignid, localadgroupid, text, count(*) as size from ("
    "select c.localid as localcampaignid, ag.localid as localadgroupid, "
    "canonical_text(k.text) as text from Campaigns c "
    "join AdGroups ag on (c.localid = ag.localcampaignid) "
    "join Keywords k on (ag.localid = k.localadgroupid) where k.state in (1, 3, 5, 7, 9) "
    "union all "
    "select c.localid, -1, canonical_text(k.text) from Campaigns c "
    "join Keywords k on (c.localid = k.localcampaignid) where k.state in (1, 3, 5, 7, 9)) "
    "group by localcampaignid, localadgroupid, text having count(*) > 1;";

// canonical_text(text): the finder's CanonicalizeItem of a keyword of that
// text under the finder options in the function's user data.
// The keyword's buffer is kept from call to call, as the finder keeps its
// own.
struct CanonicalText {
  FindDuplicates* options;
  DuplicateKeyword keyword;
  int64_t calls = 0;
};

void CanonicalTextFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  CanonicalText* canonical = static_cast<CanonicalText*>(sqlite3_user_data(context));
  ++canonical->calls;
  const unsigned char* text = sqlite3_value_text(argv[0]);
  DuplicateKeyword& keyword = canonical->keyword;
  keyword.text.clear();
  if (text) {
    keyword.text.assign(reinterpret_cast<const char*>(text),
                        static_cast<size_t>(sqlite3_value_bytes(argv[0])));
  }
  canonical->options->CanonicalizeItem(keyword, &keyword);
  sqlite3_result_text(context, keyword.text.data(), static_cast<int>(keyword.text.size()),
                      SQLITE_TRANSIENT);
}

// The baseline of BM_FullSearch, in the same transaction shape: the table
// of the last run dropped, the groups written, committed. `groups` and
// `in_groups` must equal the finder's clique count and `in_cliques`.
void BM_GroupByBaseline(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  sqlite3* file = RawConnections::Account(*db);
  const bool word_order_matters = state.range(0) != 0;
  if (!SharedAccountAsBuilt(state)) return;
  FindDuplicates options(-1, FindDuplicates::DUPLICATES_IN_AD_GROUP, word_order_matters,
                         /*by_match_type=*/false, /*negatives_apart=*/false);
  CanonicalText canonical{&options, {}};
  if (sqlite3_create_function(file, "canonical_text", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                              &canonical, CanonicalTextFunction, nullptr, nullptr) != SQLITE_OK) {
    state.SkipWithError("canonical_text could not be registered");
    return;
  }
  for (auto _ : state) {
    canonical.calls = 0;
    Exec(file, "begin; drop table if exists BaselineCliques;");
    Exec(file, kBaselineGroups);
    Exec(file, "commit;");
  }
  const int64_t groups = SelectInt(file, "select count(*) from BaselineCliques;");
  const int64_t in_groups = SelectInt(file, "select sum(size) from BaselineCliques;");
  state.counters["calls"] = static_cast<double>(canonical.calls);
  state.counters["groups"] = static_cast<double>(groups);
  state.counters["in_groups"] = static_cast<double>(in_groups);
  Exec(file, "drop table BaselineCliques;");
  sqlite3_create_function(file, "canonical_text", 1, SQLITE_UTF8, nullptr, nullptr, nullptr,
                          nullptr);
  SameGroupsAsFirstSearch(state, word_order_matters, groups, in_groups);
}
BENCHMARK(BM_GroupByBaseline)
    ->ArgName("word_order_matters")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// 10,000 keywords edited one by one through the item model inside one
// transaction, with the finder of a search in place: every other edit only
// changes the case of the text (the keyword stays in its clique), the rest
// change a word (it leaves). Each run edits a copy of the account as built
// (copying and the search not measured), and each iteration edits other
// keywords, so every one starts from the search's cliques. Includes the
// commit with its commit-time checks.
void BM_EditsInOneTransaction(benchmark::State& state) {
  std::unique_ptr<Database> copy = AccountAsBuilt("edits");
  if (!copy) {
    state.SkipWithError("cannot copy the account as built");
    return;
  }
  Database* db = copy.get();
  Statements* statements = db->statements();
  const std::vector<int32_t>& ids = SharedAccount()->keyword_ids();
  db->FindDuplicateKeywords(FindDuplicates::DUPLICATES_IN_AD_GROUP, false, false, false);
  size_t next = 0;
  for (auto _ : state) {
    bool all_found = true;
    db->Begin();
    for (int i = 0; i < kEditsPerTransaction; ++i) {
      RyxKeywordItem keyword;
      keyword.set_local_id(ids[next]);
      next = (next + 97) % ids.size();
      all_found = statements->FillKeyword(&keyword);
      if (!all_found) break;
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
    if (!all_found) {
      state.SkipWithError("a keyword to edit is missing from the account's copy");
      break;
    }
  }
  state.counters["edits_per_transaction"] = kEditsPerTransaction;
}
BENCHMARK(BM_EditsInOneTransaction)->Unit(benchmark::kMillisecond)->Iterations(5);

// Fills the code tables with |rows| keyword code rows, one on each of the
// first |rows| keywords of the account (code 3009, which no commit-time
// check removes), with their ad groups' and campaigns' counts, or empties
// them (0). Set-up, not measured.
void SetKeywordCodeRows(Database* db, int64_t rows) {
  sqlite3* file = RawConnections::Account(*db);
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
// baseline). Each run edits a copy of the account as built, with its code
// rows (copying and the rows not measured), and each edit takes the next
// keyword, still as downloaded, in strides that put consecutive edits in
// different ad groups.
void BM_ScheduleEditsWithCodeRows(benchmark::State& state) {
  std::unique_ptr<Database> copy = AccountAsBuilt("schedule");
  if (!copy) {
    state.SkipWithError("cannot copy the account as built");
    return;
  }
  Database* db = copy.get();
  Statements* statements = db->statements();
  const std::vector<int32_t>& ids = SharedAccount()->keyword_ids();
  SetKeywordCodeRows(db, state.range(1));
  statements->set_code_removal_form(state.range(2) == 0 ? Statements::kCodeRemovalBySize
                                                        : Statements::kCodeRemovalScan);
  size_t next = 0;
  for (auto _ : state) {
    bool as_downloaded = true;
    db->Begin();
    for (int64_t i = 0; i < state.range(0); ++i) {
      RyxKeywordItem keyword;
      keyword.set_local_id(ids[next]);
      next = (next + 97) % ids.size();
      as_downloaded = statements->FillKeyword(&keyword) && keyword.state() == NORMAL;
      if (!as_downloaded) break;
      keyword.set_text(keyword.text() + " x");
      db->ScheduleEdit(&keyword);
    }
    db->TryEnd(false);
    if (!as_downloaded) {
      state.SkipWithError("a keyword to edit is no longer as downloaded");
      break;
    }
  }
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
  bench::AddMachineContext();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Building the account is not measured.
  fprintf(stderr, "Building an account of %d keywords...\n",
          bench::kCampaigns * bench::kAdGroupsPerCampaign * bench::kKeywordsPerAdGroup);
  SharedAccount();
  if (!KeepAccountAsBuilt()) {
    fprintf(stderr, "cannot keep a copy of the account as built\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete SharedAccount();
  return 0;
}
