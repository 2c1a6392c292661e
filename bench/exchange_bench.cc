// Export and import at account scale, each against a baseline of the same
// work done with the libraries alone, in the same run:
// - BM_BulksheetExport against BM_BulksheetBaseline: the sqlite3 tool
//   writing the export's own lines in one query through iconv to UTF-16;
//   the two files are compared byte for byte (same_bytes);
// - BM_ZipDataXml against BM_DeflateBaseline: data.xml zipped from memory
//   through WZipWriter, and a raw deflate loop with the same parameters and
//   crc32;
// - BM_ParseArchive against BM_MinizipExpatBaseline: the reader on the
//   archive with a counting importer, and minizip inflating the same entry
//   into expat with empty handlers.
// Reported without a baseline: BM_ImportArchive, the archive imported into
// a fresh copy of its account, and BM_PeakRss, the peak resident memory of
// exports and an import at 100,000 and 1,000,000 keywords.
// The account (1,000,000 keywords) is built once; building it and the
// archive is not measured.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <minizip/unzip.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_account.h"
#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/wzip_writer.h"
#include "exchange/xml_parser.h"
#include "platform/local_file.h"
#include "platform/memory_output_stream.h"
#include "store/database.h"
#include "store/test_support/raw_connections.h"

namespace {

using bench::SharedAccount;

std::string Folder() {
  static const std::string folder = [] {
    std::string path = SharedAccount()->db()->db_path();
    return path.substr(0, path.find_last_of('/'));
  }();
  return folder;
}

nsCOMPtr<nsIFile> FileAt(const std::string& path) {
  nsCOMPtr<nsIFile> file;
  NS_NewNativeLocalFile(nsCString(path), getter_AddRefs(file));
  return file;
}

// Service ids on every campaign, ad group and keyword of |account|, as a
// downloaded account has them (the builder makes rows without): an own
// archive read back then finds each item's stored row by its id and
// proposes nothing. Fixture only.
void GiveServiceIds(bench::Account* account) {
  sqlite3* db = RawConnections::Account(*account->db());
  const char* sql =
      "update campaigns set campaignid = localid;"
      "update adgroups set adgroupid = localid, campaignid = localcampaignid;"
      "update keywords set keywordid = localid, adgroupid = localadgroupid;";
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "cannot give the rows service ids: %s\n", sqlite3_errmsg(db));
  }
}

// The shared account with its service ids.
bench::Account* DownloadedAccount() {
  static bench::Account* account = [] {
    GiveServiceIds(SharedAccount());
    return SharedAccount();
  }();
  return account;
}

// The archive of the account and its data.xml, made once.
const std::string& ArchivePath() {
  static const std::string path = [] {
    DownloadedAccount();
    std::string zip = Folder() + "/archive.zip";
    if (RyxExport::Export(RyxExport::FORMAT_ARCHIVE, FileAt(zip), SharedAccount()->db(), -1, -1,
                          false) != NS_OK) {
      std::fprintf(stderr, "archive export failed\n");
    }
    return zip;
  }();
  return path;
}

const std::string& DataXml() {
  static const std::string xml = [] {
    std::string out = Folder() + "/data.xml";
    std::string command = "unzip -p '" + ArchivePath() + "' data.xml > '" + out + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "unzip failed\n");
    std::ifstream in(out, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
  }();
  return xml;
}

// A copy of |account|'s main and account files in a folder of their own,
// opened on the account, so that an import starts from the account as it
// stands.
std::unique_ptr<Database> FreshCopy(bench::Account* account, const std::string& name) {
  return bench::CopyAccountFiles(account->dir(), account->dir() + "/" + name, account->login_id());
}

// The bulk sheet's order among equal names is the store's to choose, so
// the export is compared byte for byte with its baseline on unique
// keyword texts (campaign and ad group names are unique already). The
// texts are rewritten in a copy of its own: the archive and the imports
// work on the shared account, whose texts must stay those of the archive
// whichever benchmark runs first. Made once, before the first export; not
// measured.
Database* UniqueNamesAccount() {
  static Database* db = [] {
    Database* account = FreshCopy(DownloadedAccount(), "unique").release();
    if (!account) {
      std::fprintf(stderr, "cannot copy the account\n");
      std::exit(1);
    }
    char* error = nullptr;
    if (sqlite3_exec(RawConnections::Account(*account),
                     "update Keywords set text = text || ' k' || localId", nullptr, nullptr,
                     &error) != SQLITE_OK) {
      std::fprintf(stderr, "cannot make the keyword texts unique: %s\n", error);
      sqlite3_free(error);
    }
    return account;
  }();
  return db;
}

std::string SheetPath() { return Folder() + "/sheet.txt"; }
std::string BaselineSheetPath() { return Folder() + "/baseline.txt"; }

void BM_BulksheetExport(benchmark::State& state) {
  Database* db = UniqueNamesAccount();
  for (auto _ : state) {
    if (RyxExport::Export(RyxExport::FORMAT_BULKSHEET, FileAt(SheetPath()), db, -1, -1, false) !=
        NS_OK) {
      state.SkipWithError("export failed");
    }
  }
}
BENCHMARK(BM_BulksheetExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// SQL of a text column as the bulk sheet writes it: quoted, its quotes
// doubled, when it holds a quote, tab, comma or line break.
std::string Escaped(const std::string& column) {
  std::string value = "ifnull(" + column + ", '')";
  return "(case when " + value + " glob '*[\"\t,\r\n]*' then '\"' || replace(" + value +
         ", '\"', '\"\"') || '\"' else " + value + " end)";
}

// SQL of micros as "units.cents", truncated, the sign once.
std::string Money(const std::string& column) {
  std::string value = "ifnull(" + column + ", 0)";
  return "(case when " + value + " <= -10000 then '-' else '' end || printf('%d.%02d', abs(" +
         value + ") / 1000000, abs(" + value + ") / 10000 % 100))";
}

std::string NonZeroMoney(const std::string& column) {
  return "(case when ifnull(" + column + ", 0) = 0 then '' else " + Money(column) + " end)";
}

std::string Change(const std::string& state) {
  return "(case when " + state + " = 3 then 'edit' when " + state +
         " in (4, 6, 8) then 'delete' when " + state + " in (5, 7, 9) then 'add' else '' end)";
}

// One line of the 22 columns the export writes, trailing empty columns
// dropped. |fields| holds the SQL of each column by its index among the
// 24 (columns 9 and 11 are never written by the export).
std::string Line(const std::vector<std::pair<int, std::string>>& fields) {
  std::vector<std::string> columns(24, "''");
  for (const auto& field : fields) columns[field.first] = field.second;
  std::string line;
  for (int i = 0; i < 24; ++i) {
    if (i == 9 || i == 11) continue;
    line += line.empty() ? columns[i] : " || char(9) || " + columns[i];
  }
  return "rtrim(" + line + ", char(9))";
}

// The bulk sheet of the bench account (keyword-targeted campaigns, ad
// groups and keywords only) in one query, ordered as the export orders it.
std::string BaselineQuery() {
  const std::string kHeader =
      "Campaign\tCampaign Daily Budget\tAd Group\tMax CPC\tMax Content CPC\tMax CPM\tKeyword\t"
      "Website\tKeyword Type\tMin CPC\tHeadline\tDescription Line 1\tDescription Line 2\t"
      "Display URL\tDestination URL\tCampaign Status\tAdGroup Status\tCreative Status\t"
      "Keyword Status\tWebsite Status\tSuggested Changes\tComment";
  const std::string kRows = "(1, 3, 4, 5, 6, 7, 8, 9)";
  const std::string campaign_status =
      "(case ifnull(c.status, 0) when 0 then 'Active' when 1 then 'Pending' when 2 then 'Ended' "
      "when 3 then 'Paused' when 4 then 'Deleted' when 5 then 'Suspended' when 50 then "
      "'Scratchpad' else 'Unknown' end)";
  const std::string ad_group_status =
      "(case ifnull(a.status, 0) when 0 then 'Active' when 1 then 'Paused' when 2 then 'Deleted' "
      "else 'Unknown' end)";
  const std::string keyword_status =
      "(case ifnull(k.status, 0) when 0 then 'Active' when 1 then 'InTrial' when 2 then "
      "'Inactive' when 3 then 'Disabled' when 4 then 'Disapproved' when 5 then 'Deleted' else "
      "'Unknown' end)";
  const std::string match =
      "(case when ifnull(k.matchType, 0) > 2 then 'Unknown' else (case when k.negative then "
      "'Negative ' else '' end) || (case ifnull(k.matchType, 0) when 0 then 'Broad' when 1 then "
      "'Exact' else 'Phrase' end) end)";
  const std::string positive = "(not ifnull(k.negative, 0))";
  const std::string campaign_line = Line({{0, Escaped("c.name")},
                                          {1, Money("c.dailyBudget")},
                                          {17, campaign_status},
                                          {22, Change("c.state")},
                                          {23, Escaped("c.comment")}});
  const std::string ad_group_line = Line({{0, Escaped("c.name")},
                                          {2, Escaped("a.name")},
                                          {3, Money("a.maxCpc")},
                                          {4, NonZeroMoney("a.maxContentCpc")},
                                          {18, ad_group_status},
                                          {22, Change("a.state")},
                                          {23, Escaped("a.comment")}});
  const std::string keyword_line = Line(
      {{0, Escaped("c.name")},
       {2, Escaped("a.name")},
       {6, Escaped("k.text")},
       {8, match},
       {3, "(case when " + positive + " then " + NonZeroMoney("k.maxCpc") + " else '' end)"},
       {10, "(case when " + positive + " then " + NonZeroMoney("k.minCpc") + " else '' end)"},
       {16, "(case when " + positive + " then " + Escaped("k.destinationUrl") + " else '' end)"},
       {20, "(case when " + positive + " then " + keyword_status + " else '' end)"},
       {22, Change("k.state")},
       {23, Escaped("k.comment")}});
  const std::string campaigns = " where c.state in " + kRows + " and ifnull(c.status, 0) != 50";
  const std::string ad_groups =
      "Campaigns c join AdGroups a on a.localCampaignId = c.localId and a.state in " + kRows;
  return "select line from ("
         "select 0 as s, '' as cn, 0 as lvl, '' as an, 0 as kind, '' as kt, '" +
         kHeader +
         "' as line "
         "union all select 1, c.name, 0, '', 0, '', " +
         campaign_line + " from Campaigns c" + campaigns +
         " union all select 1, c.name, 1, a.name, 0, '', " + ad_group_line + " from " + ad_groups +
         campaigns +
         " union all select 1, c.name, 1, a.name, (case when k.negative then 1 else 2 end), "
         "k.text, " +
         keyword_line + " from " + ad_groups +
         " join Keywords k on k.localAdGroupId = a.localId and k.state in " + kRows + campaigns +
         ") order by s, cn collate nocase, lvl, an collate nocase, kind, kt collate nocase;";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void BM_BulksheetBaseline(benchmark::State& state) {
  Database* db = UniqueNamesAccount();
  std::string query_file = Folder() + "/baseline.sql";
  std::ofstream(query_file) << BaselineQuery() << "\n";
  std::string command = "sqlite3 '" + db->attached_path() + "' < '" + query_file +
                        "' | iconv -t UTF-16 > '" + BaselineSheetPath() + "'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 or iconv failed");
  }
  // The export's file, if BM_BulksheetExport ran first, must be the same.
  std::string sheet = ReadAll(SheetPath());
  if (!sheet.empty()) {
    bool same = sheet == ReadAll(BaselineSheetPath());
    state.counters["same_bytes"] = same ? 1 : 0;
    if (!same) std::fprintf(stderr, "the export and its baseline differ\n");
  }
}
BENCHMARK(BM_BulksheetBaseline)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ZipDataXml(benchmark::State& state) {
  const std::string& xml = DataXml();
  for (auto _ : state) {
    nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(true);
    nsCOMPtr<WZipWriter> writer = new WZipWriter();
    writer->InitWithStream(out);
    nsCOMPtr<nsIOutputStream> entry;
    writer->GetOutputStream(nsCString("data.xml"), getter_AddRefs(entry));
    uint32_t written = 0;
    for (size_t at = 0; at < xml.size(); at += written) {
      uint32_t chunk = static_cast<uint32_t>(std::min<size_t>(8192, xml.size() - at));
      entry->Write(xml.data() + at, chunk, &written);
    }
    entry->Close();
    writer->Close();
    benchmark::DoNotOptimize(out->data().size());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ZipDataXml)->Unit(benchmark::kMillisecond);

void BM_DeflateBaseline(benchmark::State& state) {
  const std::string& xml = DataXml();
  std::vector<unsigned char> buffer(1024);
  for (auto _ : state) {
    z_stream z{};
    deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    uLong crc = crc32(0, Z_NULL, 0);
    size_t total = 0;
    for (size_t at = 0; at <= xml.size(); at += 8192) {
      size_t chunk = std::min<size_t>(8192, xml.size() - at);
      const Bytef* in = reinterpret_cast<const Bytef*>(xml.data() + at);
      crc = crc32(crc, in, static_cast<uInt>(chunk));
      z.next_in = const_cast<Bytef*>(in);
      z.avail_in = static_cast<uInt>(chunk);
      int flush = at + chunk >= xml.size() ? Z_FINISH : Z_NO_FLUSH;
      int rc;
      do {
        z.next_out = buffer.data();
        z.avail_out = static_cast<uInt>(buffer.size());
        rc = deflate(&z, flush);
        total += buffer.size() - z.avail_out;
      } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
      if (flush == Z_FINISH) break;
    }
    deflateEnd(&z);
    benchmark::DoNotOptimize(total + crc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_DeflateBaseline)->Unit(benchmark::kMillisecond);

// Counts what the reader delivers.
class CountingImport : public RyxImport {
 public:
  nsresult StartAccount(ImportOperation, AccountItem*) override { return NS_OK; }
  nsresult StartContainer(Container, bool) override { return NS_OK; }
  nsresult EndContainer(Container) override { return NS_OK; }
  nsresult OnCampaign(RyxCampaignItem*, FieldMask, RyxCampaignItem*, FieldMask) override {
    return Count();
  }
  nsresult OnAdGroup(RyxAdGroupItem*, FieldMask, RyxAdGroupItem*, FieldMask) override {
    return Count();
  }
  nsresult OnKeyword(RyxKeywordItem*, FieldMask, RyxKeywordItem*, FieldMask) override {
    return Count();
  }
  nsresult OnWebsite(RyxWebsiteItem*, FieldMask, RyxWebsiteItem*, FieldMask) override {
    return Count();
  }
  nsresult OnTextAd(RyxCreativeItem*, FieldMask, RyxCreativeItem*, FieldMask) override {
    return Count();
  }
  nsresult OnComplete(nsresult) override { return NS_OK; }
  int64_t items = 0;

 private:
  nsresult Count() {
    ++items;
    return NS_OK;
  }
};

void BM_ParseArchive(benchmark::State& state) {
  const std::string& zip = ArchivePath();
  int64_t items = 0;
  for (auto _ : state) {
    CountingImport import;
    XMLParser parser(&import);
    if (parser.ParseFile(FileAt(zip)) != NS_OK) state.SkipWithError("parse failed");
    items = import.items;
  }
  state.counters["items"] = static_cast<double>(items);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataXml().size()));
}
BENCHMARK(BM_ParseArchive)->Unit(benchmark::kMillisecond);

void BM_MinizipExpatBaseline(benchmark::State& state) {
  const std::string& zip = ArchivePath();
  std::vector<char> chunk(64 * 1024);
  for (auto _ : state) {
    unzFile file = unzOpen64(zip.c_str());
    unzLocateFile(file, "data.xml", 1);
    unzOpenCurrentFile(file);
    XML_Parser parser = XML_ParserCreateNS("UTF-8", static_cast<XML_Char>(0xFF));
    XML_SetElementHandler(
        parser, [](void*, const char*, const char**) {}, [](void*, const char*) {});
    XML_SetCharacterDataHandler(parser, [](void*, const char*, int) {});
    int n;
    while ((n = unzReadCurrentFile(file, chunk.data(), static_cast<unsigned>(chunk.size()))) > 0) {
      XML_Parse(parser, chunk.data(), n, 0);
    }
    XML_Parse(parser, nullptr, 0, 1);
    XML_ParserFree(parser);
    unzCloseCurrentFile(file);
    unzClose(file);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataXml().size()));
}
BENCHMARK(BM_MinizipExpatBaseline)->Unit(benchmark::kMillisecond);

// The rows of |db|'s account in a proposal state, read after an import.
int64_t Proposals(Database* db) {
  sqlite3_stmt* stmt = nullptr;
  int64_t count = -1;
  const char* sql =
      "select (select count(*) from campaigns where state between 13 and 17) + "
      "(select count(*) from adgroups where state between 13 and 17) + "
      "(select count(*) from keywords where state between 13 and 17) + "
      "(select count(*) from creatives where state between 13 and 17);";
  if (sqlite3_prepare_v2(RawConnections::Account(*db), sql, -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    count = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return count;
}

// The whole archive of the account imported into a fresh copy of it (the
// reader, the account check and every item compared with the store; the
// copy proposes nothing). Copying is not measured.
void BM_ImportArchive(benchmark::State& state) {
  const std::string& zip = ArchivePath();
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<Database> copy = FreshCopy(SharedAccount(), "import");
    state.ResumeTiming();
    if (!copy || RyxImport::Import(FileAt(zip), nullptr, copy.get()) != NS_OK) {
      state.SkipWithError("import failed");
    }
    state.PauseTiming();
    const int64_t proposals = copy ? Proposals(copy.get()) : -1;
    state.counters["proposals"] = static_cast<double>(proposals);
    // The archive is the account's own: anything proposed means the two
    // drifted apart and the figure measures other work.
    if (proposals != 0) {
      // The timer stays paused: a skipped run may not resume it.
      state.SkipWithError("the import proposed items of its own archive");
      break;
    }
    copy.reset();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataXml().size()));
}
BENCHMARK(BM_ImportArchive)->Unit(benchmark::kMillisecond)->Iterations(2);

using bench::PeakRssMiB;
using bench::ResetPeakRss;

// Peak resident memory of an archive export, a bulk sheet export and an
// archive import (into a fresh copy) at 100,000 and 1,000,000 keywords,
// each against what was resident before it: it should not grow with the
// account.
void BM_PeakRss(benchmark::State& state) {
  bench::Account* account = state.range(0) == 10 ? [] {
    static bench::Account* small = [] {
      auto* built = new bench::Account(10);
      GiveServiceIds(built);
      return built;
    }();
    return small;
  }() : DownloadedAccount();
  std::string zip = account->dir() + "/rss.zip";
  std::string sheet = account->dir() + "/rss.txt";
  for (auto _ : state) {
    ResetPeakRss();
    double before = PeakRssMiB();
    RyxExport::Export(RyxExport::FORMAT_ARCHIVE, FileAt(zip), account->db(), -1, -1, false);
    state.counters["archive_export_MiB"] = PeakRssMiB() - before;
    ResetPeakRss();
    before = PeakRssMiB();
    RyxExport::Export(RyxExport::FORMAT_BULKSHEET, FileAt(sheet), account->db(), -1, -1, false);
    state.counters["bulksheet_export_MiB"] = PeakRssMiB() - before;
    std::unique_ptr<Database> copy = FreshCopy(account, "rss");
    ResetPeakRss();
    before = PeakRssMiB();
    if (!copy || RyxImport::Import(FileAt(zip), nullptr, copy.get()) != NS_OK) {
      state.SkipWithError("import failed");
    }
    state.counters["archive_import_MiB"] = PeakRssMiB() - before;
    state.counters["resident_before_MiB"] = before;
  }
  state.counters["keywords"] = static_cast<double>(state.range(0)) * bench::kAdGroupsPerCampaign *
                               bench::kKeywordsPerAdGroup;
}
BENCHMARK(BM_PeakRss)
    ->Arg(10)
    ->Arg(bench::kCampaigns)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  bench::AddMachineContext();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
