// Export and import at account scale, each against a baseline of the same
// work done with the libraries alone, in the same run:
// - BM_BulksheetExport against BM_BulksheetBaseline: the sqlite3 tool
//   writing one tab-separated line per keyword (one query) through iconv to
//   UTF-16 (the same rows, not the same columns);
// - BM_ZipDataXml against BM_DeflateBaseline: data.xml zipped from memory
//   through WZipWriter, and a raw deflate loop with the same parameters and
//   crc32;
// - BM_ParseArchive against BM_MinizipExpatBaseline: the reader on the
//   archive with a counting importer, and minizip inflating the same entry
//   into expat with empty handlers.
// The account (1,000,000 keywords) is built once; building it and the
// archive is not measured.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <minizip/unzip.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_account.h"
#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/xml_parser.h"
#include "exchange/zip_writer.h"
#include "platform/local_file.h"
#include "platform/memory_output_stream.h"
#include "store/database.h"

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

// The archive of the account and its data.xml, made once.
const std::string& ArchivePath() {
  static const std::string path = [] {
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

void BM_BulksheetExport(benchmark::State& state) {
  std::string out = Folder() + "/sheet.txt";
  for (auto _ : state) {
    if (RyxExport::Export(RyxExport::FORMAT_BULKSHEET, FileAt(out), SharedAccount()->db(), -1, -1,
                          false) != NS_OK) {
      state.SkipWithError("export failed");
    }
  }
}
BENCHMARK(BM_BulksheetExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BulksheetBaseline(benchmark::State& state) {
  std::string account = SharedAccount()->db()->attached_path();
  std::string command =
      "sqlite3 -separator '\t' '" + account +
      "' \"select c.name, a.name, k.text from Campaigns c join AdGroups a on a.localCampaignId = "
      "c.localId join Keywords k on k.localAdGroupId = a.localId order by c.name collate nocase, "
      "a.name collate nocase, k.text collate nocase;\" | iconv -t UTF-16 > '" + Folder() +
      "/baseline.txt'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) state.SkipWithError("sqlite3 or iconv failed");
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
    XML_SetElementHandler(parser, [](void*, const char*, const char**) {},
                          [](void*, const char*) {});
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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::AddCustomContext("cpu", bench::CpuModel());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
