// Whole listings at account scale, as a script reads them, each against a
// baseline in the same run, over accounts of 100,000 and 1,000,000
// keywords (10 and 100 campaigns of the shared builder's shape) with a
// current statistics interval and a statistics row for every keyword:
// - BM_HostListing: `ryxhost grid keywords --tsv` run as a program over the
//   account's folder, its standard output into a file.
// - BM_FormattedQuery: the baseline, one query of the same rows and columns
//   through SQLite, written by a plain loop with the same formatting of
//   numbers into a file; `same_bytes` compares it with the listing's file.
// - BM_BareQuery: the same query stepped and its columns read, nothing
//   formatted or written.
// - BM_HostFirstRow: `ryxhost grid keywords` (aligned, or with `--tsv`)
//   with its standard output a pipe: the time from its start until its
//   first row (the line after the header) has come, after which the pipe
//   is closed and the program must end as a closed pipe ends it.
// - BM_HostSortedListing: `ryxhost grid keywords --tsv --sort
//   clicks:desc`, the same rows in the order of a statistics column, set
//   beside BM_HostListing; BM_HostSortedFirstRow: its first row, as
//   BM_HostFirstRow times it.
// - BM_HostCommand: one short command over the stats command's copy, its
//   time set beside the same command over the other account: `edit` of a
//   keyword's bid (command 0), `report --tsv` (1), `tree --closed --tsv`
//   (2) and `validate --tsv` of the one edit the copy holds (3), the start
//   and the store's opening included; the accounts carry no mark of
//   waiting proposals, so each command asks the store whether any row is a
//   proposal.
// - BM_HostReview: `accept keyword ID` (accept 1) or `reject keyword ID`
//   (accept 0) of one proposed bid over a copy of the account that holds
//   the same number of such proposals at both sizes, each run another
//   keyword's; its time set beside the same command over the other
//   account.
// - BM_StatsListing: `ryxhost stats INTERVAL --tab keywords --tsv` over a
//   copy of the account, signed in to the loopback test service; every row
//   has its statistics already, so nothing is fetched and the run is its
//   sign-in and its display. BM_StatsCampaigns: the same for the campaigns
//   tab, the command's fixed cost.
// Building the accounts and their copies, and one listing of each before
// the runs (the file the baseline is compared with), are not measured.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdlib.h>

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_account.h"
#include "store/database.h"
#include "store/items/account_item.h"
#include "store/items/statements.h"
#include "store/schema/store_file_name.h"
#include "store/test_support/raw_connections.h"
#include "testing/fake_service.h"

extern char** environ;

namespace {

// The statistics interval the accounts show (YYYYMMDD), as the stats
// command names it.
constexpr int32_t kIntervalStart = 20261101;
constexpr int32_t kIntervalEnd = 20261130;
constexpr char kInterval[] = "20261101-20261130";

// One account of the run with its statistics, and the listing the host
// printed of it before the runs.
struct ListedAccount {
  std::unique_ptr<bench::Account> account;
  int32_t interval_id = -1;
  std::string reference;          // the host's listing, read back
  std::string stats_profile;      // the copy the stats command runs over
  std::string review_profile;     // the copy with proposals to review
  std::vector<int32_t> proposed;  // its keywords with a proposal, in id order
  size_t reviewed = 0;            // how many of them the runs took
};

std::map<int, ListedAccount>& Accounts() {
  static std::map<int, ListedAccount> accounts;
  return accounts;
}

ListedAccount& AccountOf(int campaigns) { return Accounts().at(campaigns); }

int Keywords(int campaigns) {
  return campaigns * bench::kAdGroupsPerCampaign * bench::kKeywordsPerAdGroup;
}

// Starts the host program with |args| over the folder |profile|, with
// |actions| for its files. Returns its process id, -1 when it could not
// start.
pid_t SpawnHost(const std::string& profile, const std::vector<std::string>& args,
                const posix_spawn_file_actions_t* actions) {
  std::vector<std::string> words = {RYX_HOST_PROGRAM, "--profile", profile};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(&word[0]);
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], actions, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// Runs the host program with |args| over the folder |profile|, its standard
// output into |out_path|. Returns its exit status, -1 when it could not run.
int RunHost(const std::string& profile, const std::vector<std::string>& args,
            const std::string& out_path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  const pid_t pid = SpawnHost(profile, args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the host program with |args| over |profile|, its standard output a
// pipe read until the end of its second line (the header, then the first
// row). Returns the seconds from the start until then, or -1 when the
// program failed to start, ended before its first row, or did not end as a
// closed pipe ends it (status 141) once the pipe was closed.
double SecondsToFirstRow(const std::string& profile, const std::vector<std::string>& args) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = SpawnHost(profile, args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  if (pid < 0) {
    close(pipe_ends[0]);
    return -1;
  }
  int lines = 0;
  char buffer[4096];
  while (lines < 2) {
    const ssize_t got = read(pipe_ends[0], buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t i = 0; i < got; ++i) lines += buffer[i] == '\n';
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  close(pipe_ends[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || lines < 2) return -1;
  const bool ended_by_pipe = (WIFEXITED(status) && WEXITSTATUS(status) == 141) ||
                             (WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE);
  return ended_by_pipe ? seconds : -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows of a listing: its lines after the header.
double Rows(const std::string& text) {
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  return lines > 0 ? static_cast<double>(lines - 1) : 0;
}

// How many rows of a tab-separated listing have a cell under |column| (a
// name of its header line) that is not empty.
size_t RowsWith(const std::string& listing, const std::string& column) {
  std::istringstream lines(listing);
  std::string line;
  if (!std::getline(lines, line)) return 0;
  size_t at = 0;
  std::istringstream header(line);
  std::string name;
  while (std::getline(header, name, '\t') && name != column) ++at;
  if (name != column) return 0;
  size_t filled = 0;
  while (std::getline(lines, line)) {
    std::istringstream cells(line);
    std::string cell;
    for (size_t c = 0; c <= at && std::getline(cells, cell, '\t'); ++c) {
      if (c == at && !cell.empty()) ++filled;
    }
  }
  return filled;
}

// A current interval on the account and one statistics row for each of its
// keywords. Fixture only.
bool AddStatistics(ListedAccount* listed) {
  Database* db = listed->account->db();
  listed->interval_id =
      db->MakeStatsInterval(db->mutable_account(), kIntervalStart, kIntervalEnd, -1, true);
  if (listed->interval_id < 0) return false;
  // Bids, statuses and counts of every width, so that every row's numbers
  // are formatted.
  const std::string sql =
      "update adgroups set maxcpc = 500000;"
      "update keywords set maxcpc = (localid % 7) * 150000, status = localid % 4, "
      "paused = localid % 11 = 0;"
      "insert into keywordstats (intervalid, localkeywordid, averageposition, clicks, "
      "conversions, conversionrate, cost, impressions, ctr, averagecpc, costperconversion) "
      "select " +
      std::to_string(listed->interval_id) +
      ", localid, 1.5, localid * 37 % 250000, localid % 7, 0.01, localid * 10, localid % 5000, "
      "250, 40000, 90000 from keywords;";
  return sqlite3_exec(RawConnections::Account(*db), sql.c_str(), nullptr, nullptr, nullptr) ==
         SQLITE_OK;
}

std::string ListingPath(int campaigns) {
  return AccountOf(campaigns).account->dir() + "/listing.tsv";
}

// The login of the builder's account, which the stats command signs in
// with before it shows anything.
constexpr char kLogin[] = "bench@example.com";
constexpr char kPassword[] = "bench-pw";

// The test service the stats command signs in to: an account of the same
// customer id and login, with nothing of the local account's rows, so that
// the command asks for no statistics (every keyword has its row) and what
// it does beyond its sign-in is its display.
FakeService* g_service = nullptr;

// Stops the service and removes its folder, on every way out of the run.
void StopService() {
  if (g_service) g_service->Stop();
}

FakeService* Service() {
  static FakeService* service = [] {
    auto* started = new FakeService();
    if (!started->Start()) {
      fprintf(stderr, "the test service did not start\n");
      exit(1);
    }
    g_service = started;
    std::atexit(StopService);
    started->SetOptions({{"record_bodies", false}});
    started->SeedShape({{"customer_id", 1},
                        {"login", kLogin},
                        {"password", kPassword},
                        {"campaigns", 1},
                        {"ad_groups", 1},
                        {"keywords", 1},
                        {"text_ads", 1}});
    return started;
  }();
  return service;
}

// A copy of the account's files under the names the host gives the store of
// the service's endpoint, in a folder of its own. Set-up only.
bool MakeStatsProfile(ListedAccount* listed) {
  const std::string from = listed->account->dir();
  listed->stats_profile = from + "/stats";
  std::error_code error;
  std::filesystem::create_directory(listed->stats_profile, error);
  const nsCString main_file = nsCString(listed->stats_profile + "/") +
                              StoreFileName::ForEndpoint(nsCString(Service()->base_url()));
  std::filesystem::copy_file(from + "/ryx.db", std::string(main_file),
                             std::filesystem::copy_options::overwrite_existing, error);
  if (error) return false;
  std::filesystem::copy_file(std::string(StoreFileName::ForAccount(nsCString(from + "/ryx.db"), 1)),
                             std::string(StoreFileName::ForAccount(main_file, 1)),
                             std::filesystem::copy_options::overwrite_existing, error);
  return !error;
}

// The proposals each review copy holds, whatever its size, so that a
// review meets as many at 100,000 keywords as at 1,000,000.
constexpr int kProposals = 40;

// A copy of the account's files with a proposed bid for kProposals of its
// keywords, and the positive ones among them (the keywords grid's, which
// `accept keyword` takes) in |listed->proposed|. Set-up only.
bool MakeReviewProfile(ListedAccount* listed, int campaigns) {
  listed->review_profile = listed->account->dir() + "/review";
  std::unique_ptr<Database> copy = bench::CopyAccountFiles(
      listed->account->dir(), listed->review_profile, listed->account->login_id());
  if (!copy || bench::ProposeKeywordEdits(copy.get(), listed->account->keyword_ids(),
                                          Keywords(campaigns) / kProposals) <= 0) {
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(RawConnections::Account(*copy),
                         "select k.localid from keywords k join keyworddeltas d on d.baseid = "
                         "k.localid and d.advisoryid > 0 where k.negative = 0 order by k.localid",
                         -1, &stmt, nullptr) != SQLITE_OK) {
    return false;
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) listed->proposed.push_back(sqlite3_column_int(stmt, 0));
  sqlite3_finalize(stmt);
  return !listed->proposed.empty();
}

// The stats command over the interval the account has, for |tab|, into
// |out_path|.
int RunStats(const ListedAccount& listed, const char* tab, const std::string& out_path) {
  return RunHost(listed.stats_profile,
                 {"--endpoint", Service()->base_url(), "stats", kInterval, "--tab", tab, "--tsv"},
                 out_path);
}

void BM_HostListing(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = ListingPath(campaigns);
  for (auto _ : state) {
    if (RunHost(listed.account->dir(), {"grid", "keywords", "--tsv"}, path) != 0) {
      state.SkipWithError("the listing failed");
      break;
    }
  }
  const std::string listing = ReadFile(path);
  state.counters["rows"] = Rows(listing);
  state.counters["bytes"] = static_cast<double>(listing.size());
  state.counters["same_as_first"] = listing == listed.reference;
  state.counters["with_clicks"] = static_cast<double>(RowsWith(listing, "clicks"));
}
BENCHMARK(BM_HostListing)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The time to the first row of the host program with |args| over |profile|,
// each run's.
void TimeFirstRows(benchmark::State& state, const std::string& profile,
                   const std::vector<std::string>& args) {
  for (auto _ : state) {
    const double seconds = SecondsToFirstRow(profile, args);
    if (seconds < 0) {
      state.SkipWithError("the listing did not give its first row and end with the pipe");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

// The first row of `ryxhost grid keywords`, aligned (tsv 0) or with --tsv
// (tsv 1), as a user at the terminal or a `| head` waits for it.
void BM_HostFirstRow(benchmark::State& state) {
  std::vector<std::string> args = {"grid", "keywords"};
  if (state.range(1) != 0) args.push_back("--tsv");
  TimeFirstRows(state, AccountOf(static_cast<int>(state.range(0))).account->dir(), args);
}
BENCHMARK(BM_HostFirstRow)
    ->ArgNames({"campaigns", "tsv"})
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

const std::vector<std::string> kSortedListing = {"grid", "keywords", "--tsv", "--sort",
                                                 "clicks:desc"};

// The whole listing sorted by a statistics column.
void BM_HostSortedListing(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = listed.account->dir() + "/sorted.tsv";
  for (auto _ : state) {
    if (RunHost(listed.account->dir(), kSortedListing, path) != 0) {
      state.SkipWithError("the sorted listing failed");
      break;
    }
  }
  const std::string listing = ReadFile(path);
  state.counters["rows"] = Rows(listing);
  state.counters["bytes"] = static_cast<double>(listing.size());
}
BENCHMARK(BM_HostSortedListing)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The sorted listing's first row.
void BM_HostSortedFirstRow(benchmark::State& state) {
  TimeFirstRows(state, AccountOf(static_cast<int>(state.range(0))).account->dir(), kSortedListing);
}
BENCHMARK(BM_HostSortedFirstRow)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// `ryxhost stats INTERVAL --tab keywords --tsv` over a copy of the account:
// its sign-in, the check that every row has its statistics, and the display
// of every keyword's row.
void BM_StatsListing(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = listed.stats_profile + "/stats.tsv";
  for (auto _ : state) {
    if (RunStats(listed, "keywords", path) != 0) {
      state.SkipWithError("the stats command failed");
      break;
    }
  }
  const std::string listing = ReadFile(path);
  state.counters["rows"] = Rows(listing);
  state.counters["bytes"] = static_cast<double>(listing.size());
  // Every row shows its statistics, none asked of the service.
  state.counters["with_clicks"] = static_cast<double>(RowsWith(listing, "clicks"));
}
BENCHMARK(BM_StatsListing)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A command whose work does not grow with the account: its time is the
// program's fixed cost over an account of that size.
void BM_HostCommand(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  const int command = static_cast<int>(state.range(1));
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = listed.stats_profile + "/command.out";
  static int edits = 0;
  for (auto _ : state) {
    std::vector<std::string> args = {"--endpoint", Service()->base_url()};
    if (command == 0) {
      // A new bid each time, so that every run writes.
      args.insert(args.end(), {"edit", "keyword", "1", ++edits % 2 ? "cpc=1.25" : "cpc=1.35"});
    } else if (command == 1) {
      args.insert(args.end(), {"report", "--tsv"});
    } else if (command == 2) {
      args.insert(args.end(), {"tree", "--closed", "--tsv"});
    } else {
      args.insert(args.end(), {"validate", "--tsv"});
    }
    if (RunHost(listed.stats_profile, args, path) != 0) {
      state.SkipWithError("the command failed");
      break;
    }
  }
}
BENCHMARK(BM_HostCommand)
    ->ArgNames({"campaigns", "command"})
    ->ArgsProduct({{10, 100}, {0, 1, 2, 3}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// One review of one proposal: each run takes the next keyword with one.
void BM_HostReview(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  const bool accept = state.range(1) != 0;
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = listed.review_profile + "/review.out";
  for (auto _ : state) {
    if (listed.reviewed >= listed.proposed.size()) {
      state.SkipWithError("no proposal is left to review");
      break;
    }
    const std::string id = std::to_string(listed.proposed[listed.reviewed++]);
    const std::string said = std::string(accept ? "accepted" : "rejected") + " keyword " + id;
    if (RunHost(listed.review_profile, {accept ? "accept" : "reject", "keyword", id}, path) != 0 ||
        ReadFile(path).compare(0, said.size() + 1, said + "\n") != 0) {
      state.SkipWithError("the review failed");
      break;
    }
  }
}
BENCHMARK(BM_HostReview)
    ->ArgNames({"campaigns", "accept"})
    ->ArgsProduct({{10, 100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The stats command's fixed cost: the same run for the campaigns tab (the
// start, the sign-in, the tree and a grid of 10 or 100 rows).
void BM_StatsCampaigns(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = listed.stats_profile + "/campaigns.tsv";
  for (auto _ : state) {
    if (RunStats(listed, "campaigns", path) != 0) {
      state.SkipWithError("the stats command failed");
      break;
    }
  }
  state.counters["rows"] = Rows(ReadFile(path));
}
BENCHMARK(BM_StatsCampaigns)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The listing's rows and columns in one query: the grid's joins and row
// filter (positive keywords in the states a grid shows), its bid with the
// ad group's in place of none, its status with a pause over it, and the
// current interval's clicks.
constexpr char kListingQuery[] =
    "select k.localid, c.name, ag.name, k.text, k.matchtype, "
    "case when k.maxcpc = 0 then ag.maxcpc else k.maxcpc end, "
    "case when k.paused then 8 else k.status end, ks.clicks "
    "from campaigns c join adgroups ag on ag.localcampaignid = c.localid "
    "join keywords k on k.localadgroupid = ag.localid and k.negative = 0 "
    "left join keywordstats ks on ks.localkeywordid = k.localid and ks.intervalid = ? "
    "where k.state in (1, 3, 4, 5, 6, 7, 8, 9, 12, 15)";

// Prepares the listing's query on the account's connection; null on failure.
sqlite3_stmt* PrepareListing(const ListedAccount& listed) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(RawConnections::Account(*listed.account->db()), kListingQuery, -1, &stmt,
                         nullptr) != SQLITE_OK) {
    return nullptr;
  }
  sqlite3_bind_int(stmt, 1, listed.interval_id);
  return stmt;
}

// A text as a tab-separated cell: tabs, line ends, backslashes and control
// characters written out, as the host's cells have them.
void AppendCell(std::string* line, const unsigned char* text) {
  if (!text) return;
  for (const unsigned char* c = text; *c; ++c) {
    if (*c == '\t') {
      *line += "\\t";
    } else if (*c == '\n') {
      *line += "\\n";
    } else if (*c == '\r') {
      *line += "\\r";
    } else if (*c == '\\') {
      *line += "\\\\";
    } else if (*c < 0x20 || *c == 0x7F) {
      char code[8];
      snprintf(code, sizeof(code), "\\x%02X", *c);
      *line += code;
    } else if (*c == 0xC2 && c[1] >= 0x80 && c[1] <= 0x9F) {
      char code[8];
      snprintf(code, sizeof(code), "\\u%04X", *++c);
      *line += code;
    } else {
      *line += static_cast<char>(*c);
    }
  }
}

// An amount in micros with two decimals, rounded half up; "-" for none.
void AppendMoney(std::string* line, sqlite3_stmt* stmt, int column) {
  if (sqlite3_column_type(stmt, column) == SQLITE_NULL) {
    *line += '-';
    return;
  }
  const int64_t micros = sqlite3_column_int64(stmt, column);
  const uint64_t magnitude = micros < 0 ? 0 - static_cast<uint64_t>(micros) : micros;
  const uint64_t cents = magnitude / 10000 + ((magnitude % 10000) * 2 >= 10000 ? 1 : 0);
  char text[32];
  snprintf(text, sizeof(text), "%s%" PRIu64 ".%02" PRIu64, micros < 0 ? "-" : "", cents / 100,
           cents % 100);
  *line += text;
}

// The name of a stored code, from a table read once; the host's bundle texts.
void AppendName(std::string* line, const std::vector<std::string>& names, int64_t code) {
  if (code >= 0 && static_cast<size_t>(code) < names.size()) *line += names[code];
}

const std::vector<std::string> kMatchTypes = {"Broad", "Exact", "Phrase"};
const std::vector<std::string> kStatuses = {
    "Active", "In trial", "On hold", "Disabled", "Disapproved", "Deleted", "", "", "Paused"};
const char kListingHeader[] =
    "id\tchange\tcampaignname\tadgroupname\ttext\tmatchtype\tmaxcpc\tstatus\tclicks\n";

// The baseline: the query's rows written as the listing's lines by a plain
// loop into a file (a stored row has no unsent change: its change cell is
// empty).
void BM_FormattedQuery(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  ListedAccount& listed = AccountOf(campaigns);
  const std::string path = listed.account->dir() + "/baseline.tsv";
  size_t rows = 0;
  for (auto _ : state) {
    FILE* out = fopen(path.c_str(), "w");
    sqlite3_stmt* stmt = out ? PrepareListing(listed) : nullptr;
    if (!stmt) {
      if (out) fclose(out);
      state.SkipWithError("the baseline could not start");
      break;
    }
    fputs(kListingHeader, out);
    rows = 0;
    std::string line;
    char number[24];
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      line.clear();
      snprintf(number, sizeof(number), "%" PRId64,
               static_cast<int64_t>(sqlite3_column_int64(stmt, 0)));
      line += number;
      line += "\t\t";
      AppendCell(&line, sqlite3_column_text(stmt, 1));
      line += '\t';
      AppendCell(&line, sqlite3_column_text(stmt, 2));
      line += '\t';
      AppendCell(&line, sqlite3_column_text(stmt, 3));
      line += '\t';
      AppendName(&line, kMatchTypes, sqlite3_column_int64(stmt, 4));
      line += '\t';
      AppendMoney(&line, stmt, 5);
      line += '\t';
      AppendName(&line, kStatuses, sqlite3_column_int64(stmt, 6));
      line += '\t';
      if (sqlite3_column_type(stmt, 7) != SQLITE_NULL) {
        snprintf(number, sizeof(number), "%" PRId64,
                 static_cast<int64_t>(sqlite3_column_int64(stmt, 7)));
        line += number;
      }
      line += '\n';
      fwrite(line.data(), 1, line.size(), out);
      ++rows;
    }
    sqlite3_finalize(stmt);
    fclose(out);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["same_bytes"] = ReadFile(path) == listed.reference;
}
BENCHMARK(BM_FormattedQuery)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// The bare query: stepped, every column read, nothing formatted or written.
void BM_BareQuery(benchmark::State& state) {
  const int campaigns = static_cast<int>(state.range(0));
  ListedAccount& listed = AccountOf(campaigns);
  size_t rows = 0;
  for (auto _ : state) {
    sqlite3_stmt* stmt = PrepareListing(listed);
    if (!stmt) {
      state.SkipWithError("the query could not be prepared");
      break;
    }
    rows = 0;
    int64_t sum = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      for (int c : {0, 4, 5, 6, 7}) sum += sqlite3_column_int64(stmt, c);
      for (int c : {1, 2, 3}) sum += sqlite3_column_bytes(stmt, c);
      ++rows;
    }
    sqlite3_finalize(stmt);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_BareQuery)
    ->ArgName("campaigns")
    ->Arg(10)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::AddMachineContext();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The stats command reads the password from the environment.
  setenv("RYX_PASSWORD", kPassword, 1);
  for (int campaigns : {10, 100}) {
    fprintf(stderr, "Building an account of %d keywords...\n", Keywords(campaigns));
    ListedAccount& listed = Accounts()[campaigns];
    listed.account = std::make_unique<bench::Account>(campaigns);
    if (!AddStatistics(&listed)) {
      fprintf(stderr, "the statistics fixture failed\n");
      return 1;
    }
    if (RunHost(listed.account->dir(), {"grid", "keywords", "--tsv"}, ListingPath(campaigns)) !=
        0) {
      fprintf(stderr, "the first listing of %d keywords failed\n", Keywords(campaigns));
      return 1;
    }
    listed.reference = ReadFile(ListingPath(campaigns));
    if (!MakeStatsProfile(&listed)) {
      fprintf(stderr, "the account could not be copied for the stats command\n");
      return 1;
    }
    // The one change that validate checks, which the edit runs rewrite.
    if (RunHost(listed.stats_profile,
                {"--endpoint", Service()->base_url(), "edit", "keyword", "1", "cpc=1.35"},
                listed.stats_profile + "/command.out") != 0) {
      fprintf(stderr, "the stats copy's edit failed\n");
      return 1;
    }
    if (!MakeReviewProfile(&listed, campaigns)) {
      fprintf(stderr, "the account could not be copied with proposals to review\n");
      return 1;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Accounts().clear();
  StopService();
  return 0;
}
