/*
 * Drives WZipWriter against in-memory and real output and checks the container it produces byte by
 * byte. The helpers build a writer with a fixed clock, push entries through it, and decode
 * little-endian fields, so tests can compare offsets, sizes and checksums with numbers worked out
 * by hand. MemoryOutputStream's constructor flag picks between the two layouts: seekable output
 * gets its header rewritten with the sizes, unseekable output gets a descriptor after the data.
 * Later tests cover lifetime, refused names, size limits and failing output, and the last one
 * hands finished files to unzip and Python.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "exchange/wzip_writer.h"
#include "platform/local_file.h"
#include "platform/memory_output_stream.h"

namespace {

// The casts to uint8_t matter where char is signed: a byte such as 0xB6 would otherwise extend its
// sign and set all the higher bits. Low byte first, so B6 74 reads as 0x74B6.
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
uint32_t U32(const std::string& b, size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

PRExplodedTime FixedTime() {
  PRExplodedTime t{};
  t.tm_year = 2026;
  t.tm_month = 11;  // December: NSPR counts months from 0
  t.tm_mday = 19;
  t.tm_hour = 14;
  t.tm_min = 37;
  t.tm_sec = 45;
  return t;
}

// The clock is set before InitWithStream so that header timestamps are predictable. EXPECT is used
// because gtest's ASSERT macros need a function returning void; after a failed init the writer is
// still returned.
nsCOMPtr<WZipWriter> NewWriter(nsIOutputStream* out) {
  nsCOMPtr<WZipWriter> writer = new WZipWriter();
  writer->SetClockForTesting(FixedTime);
  EXPECT_EQ(writer->InitWithStream(out), NS_OK);
  return writer;
}

// Write may accept fewer bytes than offered, so the loop resumes from the count reported in n.
// Empty data skips the loop and still opens and closes an entry. Closing here is what lets the
// next call open another, since the writer allows one open entry at a time.
nsresult WriteEntry(WZipWriter* writer, const std::string& name, const std::string& data) {
  nsCOMPtr<nsIOutputStream> entry;
  nsresult rv = writer->GetOutputStream(nsCString(name), getter_AddRefs(entry));
  if (NS_FAILED(rv)) return rv;
  size_t done = 0;
  while (done < data.size()) {
    uint32_t n = 0;
    rv = entry->Write(data.data() + done, static_cast<uint32_t>(data.size() - done), &n);
    if (NS_FAILED(rv)) return rv;
    done += n;
  }
  return entry->Close();
}

std::string Inflate(const std::string& raw) {
  z_stream z{};
  // Negative window bits select raw deflate, without zlib header or checksum, which is how zip
  // stores its data.
  inflateInit2(&z, -15);
  // One call with Z_FINISH must hold the whole result, so the input may not expand beyond 1 MiB.
  // SomeText stays under 36,001 bytes: 4000 lines of at most 9 bytes.
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
  z.avail_in = static_cast<uInt>(raw.size());
  z.next_out = reinterpret_cast<Bytef*>(&out[0]);
  z.avail_out = static_cast<uInt>(out.size());
  int zerr = inflate(&z, Z_FINISH);
  EXPECT_EQ(zerr, Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

uint32_t Crc(const std::string& data) {
  return static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The multiplier shares no factor with 1000, so the numbers run through all 1000 values in
// scattered order before repeating. That keeps the deflated text large enough to fill several
// buffers.
std::string SomeText() {
  std::string text;
  for (int i = 0; i < 4000; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  return text;
}

// The fixed parts of one entry's local header, for either kind of stream.
void ExpectLocalHeader(const std::string& zip, size_t at, const std::string& name, uint32_t flags) {
  EXPECT_EQ(zip.substr(at, 6), std::string("\x50\x4B\x03\x04\x0A\x00", 6));
  EXPECT_EQ(U16(zip, at + 6), flags);
  EXPECT_EQ(U16(zip, at + 8), 8u);
  // DOS time packs hours, minutes and half seconds: 14 << 11 | 37 << 5 | 22 gives 0x74B6, the odd
  // second being dropped. The date below counts years from 1980, so 2026 is 46, and months from 1,
  // so NSPR's 11 becomes 12. Both hold only for writers using FixedTime.
  EXPECT_EQ(U16(zip, at + 10), 0x74B6u);  // 14:37:45
  EXPECT_EQ(U16(zip, at + 12), (46u << 9) | (12u << 5) | 19u);
  EXPECT_EQ(U16(zip, at + 26), name.size());
  EXPECT_EQ(U16(zip, at + 28), 0u);
  EXPECT_EQ(zip.substr(at + 30, name.size()), name);
}

TEST(ZipWriterTest, SeekableStreamGetsRewrittenHeaderAndNoDescriptor) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(true);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  std::string text = SomeText();
  ASSERT_EQ(WriteEntry(writer, "data.xml", text), NS_OK);
  ASSERT_EQ(writer->Close(), NS_OK);
  EXPECT_TRUE(out->closed());
  const std::string& zip = out->data();

  ExpectLocalHeader(zip, 0, "data.xml", 0);
  // Offsets 14, 18 and 22 of a local header hold the CRC, compressed size and uncompressed size.
  // Flags of 0 mean readers rely on these, so they must have been filled in after the data was
  // written.
  uint32_t crc = U32(zip, 14), compressed = U32(zip, 18);
  EXPECT_EQ(crc, Crc(text));
  EXPECT_EQ(U32(zip, 22), text.size());
  EXPECT_GT(compressed, 1024u);  // several buffers
  // Data begins at 38: 30 fixed header bytes plus the 8 of "data.xml".
  EXPECT_EQ(Inflate(zip.substr(38, compressed)), text);

  size_t central = 38 + compressed;  // no descriptor
  EXPECT_EQ(U32(zip, central), 0x02014B50u);
  EXPECT_EQ(U16(zip, central + 4), 10u);
  EXPECT_EQ(U16(zip, central + 8), 0u);
  EXPECT_EQ(U32(zip, central + 16), crc);
  EXPECT_EQ(U32(zip, central + 20), compressed);
  EXPECT_EQ(U32(zip, central + 42), 0u);
  EXPECT_EQ(zip.substr(central + 46, 8), "data.xml");
  size_t end = central + 46 + 8;
  ASSERT_EQ(zip.size(), end + 22);
  EXPECT_EQ(U32(zip, end), 0x06054B50u);
  EXPECT_EQ(U16(zip, end + 8), 1u);
  EXPECT_EQ(U16(zip, end + 10), 1u);
  // Size of the central directory: one record of 46 fixed bytes plus the 8-byte name. The next
  // field is the offset where it starts.
  EXPECT_EQ(U32(zip, end + 12), 54u);
  EXPECT_EQ(U32(zip, end + 16), central);
}

TEST(ZipWriterTest, UnseekableStreamGetsZerosAndADescriptorAndEntriesFollowIt) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  ASSERT_EQ(WriteEntry(writer, "a.txt", "hello hello hello"), NS_OK);
  ASSERT_EQ(WriteEntry(writer, "empty", ""), NS_OK);
  ASSERT_EQ(writer->Close(), NS_OK);
  const std::string& zip = out->data();

  ExpectLocalHeader(zip, 0, "a.txt", 8);
  // CRC and both sizes are zero here because flag 8 defers them to the descriptor.
  EXPECT_EQ(zip.substr(14, 12), std::string(12, '\0'));
  size_t data = 30 + 5;
  // The compressed length shows only in the descriptor, found from the
  // second header's offset in the central directory.
  size_t end = zip.size() - 22;
  size_t central = U32(zip, end + 16);
  // Skips the first central record, 46 bytes plus the 5 of "a.txt", and reads the local header
  // offset at 42 in the second record.
  uint32_t second = U32(zip, central + 46 + 5 + 42);
  // The descriptor is 12 bytes, CRC and two sizes without a signature, so whatever lies between
  // the first entry's data start and the second header, less 12, is compressed data.
  uint32_t compressed = second - 12 - data;
  EXPECT_EQ(U32(zip, data + compressed), Crc("hello hello hello"));
  EXPECT_EQ(U32(zip, data + compressed + 4), compressed);
  EXPECT_EQ(U32(zip, data + compressed + 8), 17u);
  EXPECT_EQ(U16(zip, central + 8), 8u);

  // An entry without data: deflate's final empty block alone.
  ExpectLocalHeader(zip, second, "empty", 8);
  EXPECT_EQ(zip.substr(second + 35, 2), std::string("\x03\x00", 2));
  // CRC 0, compressed size 2, uncompressed size 0. The explicit length keeps the embedded NULs in
  // the string.
  EXPECT_EQ(zip.substr(second + 37, 12), std::string("\0\0\0\0\x02\0\0\0\0\0\0\0", 12));
  EXPECT_EQ(U16(zip, end + 10), 2u);
}

TEST(ZipWriterTest, ContainerWithoutEntriesIsTheEndRecordAlone) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(true);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  ASSERT_EQ(writer->Close(), NS_OK);
  // With no entries, the counts, directory size, directory offset and comment length are all zero.
  // Closing again is harmless, but opening an entry afterwards is refused.
  EXPECT_EQ(out->data(), std::string("\x50\x4B\x05\x06", 4) + std::string(18, '\0'));
  EXPECT_EQ(writer->Close(), NS_OK);
  nsCOMPtr<nsIOutputStream> entry;
  EXPECT_EQ(writer->GetOutputStream(nsCString("late"), getter_AddRefs(entry)), NS_ERROR_UNEXPECTED);
}

TEST(ZipWriterTest, LastReferenceFinishesTheContainer) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
  nsCOMPtr<nsIOutputStream> entry;
  {
    nsCOMPtr<WZipWriter> writer = NewWriter(out);
    ASSERT_EQ(writer->GetOutputStream(nsCString("data.xml"), getter_AddRefs(entry)), NS_OK);
  }
  // The entry keeps the writer: nothing is finished yet.
  EXPECT_FALSE(out->closed());
  uint32_t n = 0;
  ASSERT_EQ(entry->Write("abc", 3, &n), NS_OK);
  // Dropping the entry releases the last hold on the writer as well, so the open entry, its
  // directory record and the end record all get written without an explicit Close.
  entry = nullptr;
  EXPECT_TRUE(out->closed());
  const std::string& zip = out->data();
  ASSERT_GE(zip.size(), 22u);
  EXPECT_EQ(U32(zip, zip.size() - 22), 0x06054B50u);
  EXPECT_EQ(U16(zip, zip.size() - 22 + 8), 1u);
}

TEST(ZipWriterTest, OneEntryAtATimeAndClosedStreamsRefuse) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  nsCOMPtr<nsIOutputStream> first, second;
  ASSERT_EQ(writer->GetOutputStream(nsCString("one"), getter_AddRefs(first)), NS_OK);
  EXPECT_EQ(writer->GetOutputStream(nsCString("two"), getter_AddRefs(second)), NS_ERROR_UNEXPECTED);
  ASSERT_EQ(first->Close(), NS_OK);
  EXPECT_EQ(first->Close(), NS_OK);
  uint32_t n = 0;
  EXPECT_EQ(first->Write("x", 1, &n), NS_ERROR_UNEXPECTED);
  EXPECT_EQ(first->Flush(), NS_ERROR_UNEXPECTED);
  ASSERT_EQ(writer->GetOutputStream(nsCString("two"), getter_AddRefs(second)), NS_OK);
  // The second header starts right after the first entry and its descriptor.
  EXPECT_EQ(out->data().size(), 30u + 3 + 2 + 12 + 30 + 3);
  EXPECT_EQ(writer->Close(), NS_OK);  // closes "two" as well
  EXPECT_EQ(U16(out->data(), out->data().size() - 22 + 8), 2u);
}

TEST(ZipWriterTest, RefusesNamesAndStreamsItCannotWriteSoundly) {
  struct Case {
    std::string name;
    const char* why;
  } cases[] = {
      {"", "empty"},
      {"/etc/x", "absolute"},
      {"..", "parent"},
      {"a/../../b", "parent inside"},
      {std::string("a\0b", 3), "NUL"},
      {"a\\b", "backslash"},
      {std::string(65536, 'n'), "longer than its 16-bit length"},
  };
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  for (const Case& c : cases) {
    nsCOMPtr<nsIOutputStream> entry;
    EXPECT_EQ(writer->GetOutputStream(nsCString(c.name), getter_AddRefs(entry)),
              NS_ERROR_INVALID_ARG)
        << c.why;
  }
  // 65535 is the longest name the 16-bit length field can express. In the next name the dots are
  // parts of longer components, so it passes; only a component that is exactly ".." is refused.
  EXPECT_EQ(WriteEntry(writer, std::string(65535, 'n'), "x"), NS_OK);
  EXPECT_EQ(WriteEntry(writer, "a/..b/c..", "x"), NS_OK);
  EXPECT_EQ(writer->Close(), NS_OK);

  // A seekable stream not at its start would get its header rewrites at
  // the wrong offsets.
  nsCOMPtr<MemoryOutputStream> moved = new MemoryOutputStream(true);
  uint32_t n = 0;
  moved->Write("prefix", 6, &n);
  nsCOMPtr<WZipWriter> refusing = new WZipWriter();
  EXPECT_EQ(refusing->InitWithStream(moved), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(refusing->InitWithStream(nullptr), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(refusing->InitWithFile(nullptr), NS_ERROR_INVALID_ARG);
}

// Without zip64 records the counts and offsets would wrap: the writer
// fails where that would happen instead of writing a corrupt container.
TEST(ZipWriterTest, RefusesToPassTheLimitsOfThe32BitFormat) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  // The repeated letter deflates to far less than 4096 bytes, so the limit has to apply to
  // uncompressed size too: four chunks make 4000 bytes, the fifth 5000.
  writer->SetSizeLimitForTesting(4096);
  nsCOMPtr<nsIOutputStream> entry;
  ASSERT_EQ(writer->GetOutputStream(nsCString("big"), getter_AddRefs(entry)), NS_OK);
  std::string chunk(1000, 'z');
  uint32_t n = 0;
  nsresult rv = NS_OK;
  for (int i = 0; i < 10 && NS_SUCCEEDED(rv); ++i) rv = entry->Write(chunk.data(), 1000, &n);
  EXPECT_EQ(rv, NS_ERROR_FILE_TOO_BIG);
  EXPECT_TRUE(NS_FAILED(writer->Close()));
  // No central directory: no reader takes the cut container for whole.
  EXPECT_EQ(out->data().find("\x50\x4B\x05\x06"), std::string::npos);

  nsCOMPtr<MemoryOutputStream> many = new MemoryOutputStream(false);
  nsCOMPtr<WZipWriter> counting = NewWriter(many);
  // The count field has 16 bits, so the last accepted total is 0xFFFF. Refusing one more entry
  // must leave the writer able to close with the full count.
  for (uint32_t i = 0; i < WZipWriter::kMaxEntries; ++i) {
    ASSERT_EQ(WriteEntry(counting, std::to_string(i), ""), NS_OK);
  }
  EXPECT_EQ(WriteEntry(counting, "one too many", ""), NS_ERROR_FILE_TOO_BIG);
  ASSERT_EQ(counting->Close(), NS_OK);
  EXPECT_EQ(U16(many->data(), many->data().size() - 22 + 10), 0xFFFFu);
}

TEST(ZipWriterTest, OutputFailuresAreReportedAndLeaveNoEntryOpen) {
  nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
  // Ten bytes cannot hold the 38-byte header and name, so opening the entry fails partway through
  // its header.
  out->set_limit(10);
  nsCOMPtr<WZipWriter> writer = NewWriter(out);
  nsCOMPtr<nsIOutputStream> entry;
  EXPECT_TRUE(NS_FAILED(writer->GetOutputStream(nsCString("data.xml"), getter_AddRefs(entry))));
  EXPECT_FALSE(entry);
  out->set_limit(UINT64_MAX);
  // Another entry can be opened; the abandoned one is not recorded.
  ASSERT_EQ(WriteEntry(writer, "next", "x"), NS_OK);
  ASSERT_EQ(writer->Close(), NS_OK);
  EXPECT_EQ(U16(out->data(), out->data().size() - 22 + 8), 1u);
}

class ZipWriterFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = ::testing::TempDir() + "zip_writer_test_" + std::to_string(::getpid());
    ::mkdir(dir_.c_str(), 0700);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  // Returns the command's exit code, or -1 if it did not exit normally. A missing tool makes the
  // shell return 127, so the test fails rather than passing silently.
  static int Run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::string dir_;
};

// What other readers say of a real file: both kinds of entry, several.
TEST_F(ZipWriterFileTest, ContainersPassUnzipAndPythonsZipfile) {
  std::string text = SomeText();
  std::string path = dir_ + "/out.zip";
  nsCOMPtr<nsIFile> file;
  ASSERT_EQ(NS_NewNativeLocalFile(nsCString(path), getter_AddRefs(file)), NS_OK);
  {
    nsCOMPtr<WZipWriter> writer = new WZipWriter();
    ASSERT_EQ(writer->InitWithFile(file), NS_OK);
    ASSERT_EQ(WriteEntry(writer, "data.xml", text), NS_OK);
    ASSERT_EQ(WriteEntry(writer, "dir/empty.txt", ""), NS_OK);
    ASSERT_EQ(writer->Close(), NS_OK);
  }
  std::string unseekable = dir_ + "/pipe.zip";
  {
    nsCOMPtr<MemoryOutputStream> out = new MemoryOutputStream(false);
    nsCOMPtr<WZipWriter> writer = NewWriter(out);
    ASSERT_EQ(WriteEntry(writer, "data.xml", text), NS_OK);
    ASSERT_EQ(WriteEntry(writer, "second.txt", "second"), NS_OK);
    ASSERT_EQ(writer->Close(), NS_OK);
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the readers open it.
    std::ofstream(unseekable, std::ios::binary) << out->data();
  }
  std::ofstream(dir_ + "/expected.txt", std::ios::binary) << text;
  for (const std::string& zip : {path, unseekable}) {
    SCOPED_TRACE(zip);
    EXPECT_EQ(Run("unzip -tq '" + zip + "' >/dev/null"), 0);
    std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "assert z.read('data.xml') == open(sys.argv[2], 'rb').read()\n";
    std::ofstream(dir_ + "/check.py") << script;
    EXPECT_EQ(Run(std::string(RYX_PYTHON) + " '" + dir_ + "/check.py' '" + zip + "' '" + dir_ +
                  "/expected.txt'"),
              0);
  }
}

}  // namespace
