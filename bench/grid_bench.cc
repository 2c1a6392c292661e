// The keyword grid of the whole shared account (1,000,000 keywords) with a
// current statistics interval: the first screen (fill plus the text of every
// keyword column for 50 rows) against the same query stepped directly, and
// the cost of one cell against a bare column-map statement.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_account.h"
#include "platform/atom_service.h"
#include "platform/date_time_format.h"
#include "platform/nsCOMPtr.h"
#include "platform/property_bag.h"
#include "platform/supports_array.h"
#include "store/items/statements.h"
#include "store/test_support/raw_connections.h"
#include "views/multi_column_property_names.h"
#include "views/multi_column_view.h"

namespace {

using bench::SharedAccount;
using Names = MultiColumnPropertyNames;

constexpr int kPageRows = 50;
constexpr int kInterval = 1;       // every keyword has a statistics row
constexpr int kEmptyInterval = 2;  // no keyword has one

class Column : public nsITreeColumn {
  NS_DECL_ISUPPORTS
 public:
  explicit Column(const nsString& id) : id_(id) {}
  NS_IMETHOD GetId(nsAString& id) override {
    id.assign(id_);
    return NS_OK;
  }

 private:
  ~Column() override = default;
  nsString id_;
};
NS_IMPL_QUERY_INTERFACE(Column, nsITreeColumn)

// The keyword columns of the column map, in map order.
std::vector<nsCOMPtr<nsITreeColumn>> KeywordColumns() {
  std::vector<nsCOMPtr<nsITreeColumn>> columns;
  for (const auto& [id, entry] : SharedAccount()->db()->statements()->column_map()) {
    if (id.compare(0, 2, u"k_") == 0) columns.emplace_back(new Column(id));
  }
  return columns;
}

// Service ids for every row, so that rows lacking statistics are asked for,
// and one statistics row per keyword in kInterval. Fixture only.
void PrepareStatistics() {
  sqlite3* db = RawConnections::Account(*SharedAccount()->db());
  const char* sql =
      "update adgroups set adgroupid = localid;"
      "update keywords set keywordid = localid, adgroupid = localadgroupid;"
      "insert into keywordstats (intervalid, localkeywordid, averageposition, clicks, "
      "conversions, conversionrate, cost, impressions, ctr, averagecpc, costperconversion) "
      "select 1, localid, 1.5, localid % 1000, localid % 7, 0.01, localid * 10, localid % 5000, "
      "250, 40000, 90000 from keywords;";
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    fprintf(stderr, "statistics fixture failed: %s\n", sqlite3_errmsg(db));
  }
}

// The request of each argument: 0 no filter, 1 a search term, 2 an interval
// without statistics rows, 3 sorted by clicks, highest first (the host's
// `--sort clicks:desc`).
nsCOMPtr<nsIWritablePropertyBag2> Request(int argument, int update_mode = 0) {
  nsCOMPtr<nsIWritablePropertyBag2> bag;
  NS_NewHashPropertyBag(getter_AddRefs(bag));
  bag->SetPropertyAsInt32(Names::kTabType, TAB_KEYWORDS);
  bag->SetPropertyAsInt32(Names::kContextType, 0);
  bag->SetPropertyAsInt32(Names::kAccountId, 1);
  bag->SetPropertyAsInt32(Names::kHasUpdates, update_mode);
  bag->SetPropertyAsInt32(Names::kStatsInterval, argument == 2 ? kEmptyInterval : kInterval);
  if (argument == 1) bag->SetPropertyAsAUTF8String(Names::kSearchTerm, nsCString("w1"));
  if (argument == 3) bag->SetPropertyAsACString(Names::kOrderBy, nsCString("ks.clicks desc"));
  return bag;
}

void BM_FirstScreen(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  std::vector<nsCOMPtr<nsITreeColumn>> columns = KeywordColumns();
  nsCOMPtr<nsIWritablePropertyBag2> request = Request(static_cast<int>(state.range(0)));
  int32_t rows = 0;
  size_t missing = 0;
  for (auto _ : state) {
    nsCOMPtr<MultiColumnView> view = new MultiColumnView(db, &db->statements()->column_map());
    StatsRequestMap stats;
    view->FillView(request, &stats);
    view->GetRowCount(&rows);
    nsString text;
    for (int r = 0; r < kPageRows && r < rows; ++r) {
      for (const auto& column : columns) view->GetCellText(r, column, text);
    }
    missing = stats.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["rows"] = rows;
  state.counters["stats_requests"] = static_cast<double>(missing);
}
BENCHMARK(BM_FirstScreen)
    ->ArgName("request")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The baseline: the same query text and binds, stepped with sqlite3_step,
// the same columns read, then the column-map statements of the same page
// bound, stepped and reset without formatting.
void BM_DirectQuery(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  nsCOMPtr<nsIWritablePropertyBag2> bag = Request(static_cast<int>(state.range(0)));
  MultiColumnPropertyBag request(bag);
  std::unique_ptr<MultiColumnStrategy> strategy(MultiColumnStrategy::CreateStrategy(&request));
  RowTables tables(6);
  StatsRequestMap stats;
  strategy->FillView(db, &tables, &stats);  // sets the database and loads nothing else
  const nsCString query = strategy->BuildQuery();
  std::vector<ColumnMapEntry*> entries;
  for (const auto& [id, entry] : db->statements()->column_map()) {
    if (id.compare(0, 2, u"k_") == 0) entries.push_back(entry);
  }
  size_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* stmt = nullptr;
    strategy->PrepareAndBind(query, &stmt);
    std::vector<int32_t> keywords, ad_groups, campaigns;
    int64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      campaigns.push_back(sqlite3_column_int(stmt, 0));
      ad_groups.push_back(sqlite3_column_int(stmt, 1));
      keywords.push_back(sqlite3_column_int(stmt, 2));
      for (int c = 3; c < 8; ++c) sum += sqlite3_column_int64(stmt, c);
    }
    sqlite3_finalize(stmt);
    rows = keywords.size();
    for (size_t r = 0; r < kPageRows && r < rows; ++r) {
      for (ColumnMapEntry* entry : entries) {
        int32_t id = entry->level == 0   ? keywords[r]
                     : entry->level == 4 ? ad_groups[r]
                                         : campaigns[r];
        sqlite3_bind_int(entry->statement, 1, id);
        sqlite3_bind_int(entry->statement, 2, kInterval);
        if (sqlite3_step(entry->statement) == SQLITE_ROW) {
          benchmark::DoNotOptimize(sqlite3_column_text(entry->statement, 0));
        }
        sqlite3_reset(entry->statement);
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DirectQuery)
    ->ArgName("request")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// How many of the first page's rows show a proposal.
int ProposalsOnPage(MultiColumnView* view) {
  Statements* statements = SharedAccount()->db()->statements();
  const std::vector<int32_t>& keywords = view->rows()[TAB_KEYWORDS];
  int count = 0;
  for (size_t r = 0; r < kPageRows && r < keywords.size(); ++r) {
    if (statements->GetAdvisoryIdKeyword(keywords[r]) > 0) ++count;
  }
  return count;
}

// One cell of the first page, column by column and row by row, in update
// mode 0 (stored rows) and 2 (proposals wait: every cell also reads the
// row's item and its proposal version; a tenth of the keywords have one).
// |Measure| asks the view for one cell.
template <typename Measure>
void MeasureCells(benchmark::State& state, Measure measure) {
  Database* db = SharedAccount()->db();
  std::vector<nsCOMPtr<nsITreeColumn>> columns = KeywordColumns();
  nsCOMPtr<MultiColumnView> view = new MultiColumnView(db, &db->statements()->column_map());
  StatsRequestMap stats;
  view->FillView(Request(0, static_cast<int>(state.range(0))), &stats);
  size_t cell = 0;
  for (auto _ : state) {
    const int row = static_cast<int>(cell / columns.size()) % kPageRows;
    measure(view.get(), row, columns[cell % columns.size()].get());
    ++cell;
  }
  state.counters["proposals_on_page"] = ProposalsOnPage(view);
}

void BM_CellText(benchmark::State& state) {
  nsString text;
  MeasureCells(state, [&text](MultiColumnView* view, int row, nsITreeColumn* column) {
    view->GetCellText(row, column, text);
    benchmark::DoNotOptimize(text);
  });
}
BENCHMARK(BM_CellText)->ArgName("update_mode")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// The cell properties the tree asks for beside each text (the style of the
// cell: changed, proposed, conflict, status, validity).
void BM_CellProperties(benchmark::State& state) {
  nsCOMPtr<nsISupportsArray> properties;
  NS_NewISupportsArray(getter_AddRefs(properties));
  MeasureCells(state, [&properties](MultiColumnView* view, int row, nsITreeColumn* column) {
    properties->Clear();
    view->GetCellProperties(row, column, properties);
  });
}
BENCHMARK(BM_CellProperties)->ArgName("update_mode")->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// A bare map statement: bind, step, reset.
void BM_BareMapStatement(benchmark::State& state) {
  Database* db = SharedAccount()->db();
  sqlite3_stmt* stmt = db->statements()->column_map().at(nsString(u"k_text"))->statement;
  const std::vector<int32_t>& ids = SharedAccount()->keyword_ids();
  size_t i = 0;
  for (auto _ : state) {
    sqlite3_bind_int(stmt, 1, ids[i++ % kPageRows]);
    if (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
    sqlite3_reset(stmt);
  }
}
BENCHMARK(BM_BareMapStatement)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::AddMachineContext();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  AtomService::Install();
  DateTimeFormat::Install();
  fprintf(stderr, "Building an account of %d keywords...\n",
          bench::kCampaigns * bench::kAdGroupsPerCampaign * bench::kKeywordsPerAdGroup);
  SharedAccount();
  PrepareStatistics();
  const int proposed = SharedAccount()->ProposeKeywordEdits(10);
  fprintf(stderr, "Proposed an edit of %d keywords.\n", proposed);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete SharedAccount();
  return 0;
}
