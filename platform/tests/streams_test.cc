/*
 * Runs the output streams and the local file class against known bytes. Converter and buffered
 * streams are stacked on a memory sink whose contents can be read and whose capacity can be
 * limited, so a test sees both what was passed on and when. File tests work in a folder made and
 * removed for each test and read results back with the standard library instead of the classes
 * under test. A pattern that returns throughout is that a buffered write may succeed and its
 * failure come only from Close.
 */
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <prio.h>
#include <unistd.h>

#include "platform/buffered_output_stream.h"
#include "platform/converter_output_stream.h"
#include "platform/file_output_stream.h"
#include "platform/local_file.h"
#include "platform/memory_output_stream.h"

namespace {

// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty string, just
// as an empty file does.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Uses EXPECT because the ASSERT macros return without a value and can't stand in a function that
// returns one.
nsCOMPtr<nsIFile> FileAt(const std::string& path) {
  nsCOMPtr<nsIFile> file;
  EXPECT_EQ(NS_NewNativeLocalFile(nsCString(path), getter_AddRefs(file)), NS_OK);
  return file;
}

class StreamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart. Tests within one process use
    // the same name in turn, which works because TearDown removes the folder.
    dir_ = ::testing::TempDir() + "streams_test_" + std::to_string(::getpid());
    ::mkdir(dir_.c_str(), 0700);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

// The bulk sheet's encoding: one little-endian BOM at the start, pairs kept
// whole even when a write ends between their halves.
TEST_F(StreamsTest, ConverterEncodesUtf16LittleEndianAndUtf8) {
  // The UTF-16 text is given with its length, 10, because it contains zero bytes that would
  // otherwise end it: 2 bytes of BOM, 2 each for A and U+00E9, and 4 for the pair D83D DE00,
  // stored as 3D D8 00 DE. A null charset must behave like UTF-8.
  struct Case {
    const char* charset;
    std::string expected;
  } cases[] = {
      {"UTF-16", std::string("\xFF\xFE"
                             "A\0\xE9\0=\xD8\x00\xDE",
                             10)},
      {"UTF-8", "A\xC3\xA9\xF0\x9F\x98\x80"},
      {nullptr, "A\xC3\xA9\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.charset ? c.charset : "default");
    nsCOMPtr<MemoryOutputStream> bytes = new MemoryOutputStream(false);
    nsCOMPtr<nsConverterOutputStream> converter = new nsConverterOutputStream();
    ASSERT_EQ(converter->Init(bytes, c.charset, 0, 0xFFFD), NS_OK);
    bool ok = false;
    // Ends on the first half of a pair whose second half comes with the next write. The converter
    // must hold it back: together they are U+1F600, in UTF-8 F0 9F 98 80, while each half alone
    // would be malformed.
    const char16_t first[] = {u'A', 0xE9, 0xD83D};
    const char16_t second[] = {0xDE00};
    EXPECT_EQ(converter->Write(3, first, &ok), NS_OK);
    EXPECT_TRUE(ok);
    EXPECT_EQ(converter->Write(1, second, &ok), NS_OK);
    EXPECT_EQ(converter->Close(), NS_OK);
    EXPECT_EQ(bytes->data(), c.expected);
    // Closing the converter closes the stream below it too.
    EXPECT_TRUE(bytes->closed());
    EXPECT_EQ(converter->Write(1, second, &ok), NS_ERROR_UNEXPECTED);
  }
  nsCOMPtr<nsConverterOutputStream> other = new nsConverterOutputStream();
  nsCOMPtr<MemoryOutputStream> sink = new MemoryOutputStream(false);
  // An encoding that is not supported is refused at Init, before any text is taken.
  EXPECT_EQ(other->Init(sink, "ISO-8859-1", 0, 0), NS_ERROR_NOT_AVAILABLE);
}

// UTF-16 text without surrogates is written without the converter library,
// text with them through it: the bytes keep their order across both, across
// writes longer than the gathering buffer, and the sink sees them only when
// the buffer fills or at Close; a sink failure is reported by the write that
// fills the buffer, or by Close.
TEST_F(StreamsTest, ConverterGathersItsOutputInOrderAndReportsTheSinksFailure) {
  nsCOMPtr<MemoryOutputStream> bytes = new MemoryOutputStream(false);
  nsCOMPtr<nsConverterOutputStream> converter = new nsConverterOutputStream();
  ASSERT_EQ(converter->Init(bytes, "UTF-16", 16, 0), NS_OK);
  // The pair is split over the second and third writes, which forces a change from the direct path
  // to the library and back. The fourth write has 26 units, 52 bytes, more than the buffer of 16.
  const std::u16string writes[] = {u"ab", std::u16string(1, char16_t(0xD83D)),
                                   std::u16string{char16_t(0xDE00), u'c'},
                                   u"0123456789abcdefghijklmnop", u"d"};
  std::string expected("\xFF\xFE", 2);
  for (const std::u16string& text : writes) {
    bool ok = false;
    EXPECT_EQ(converter->Write(static_cast<uint32_t>(text.size()), text.data(), &ok), NS_OK);
    EXPECT_TRUE(ok);
    for (char16_t unit : text) {
      // Low byte first: D83D becomes 3D D8. Halves of a pair need no special care here, since
      // UTF-16 stores each unit on its own.
      expected += static_cast<char>(unit & 0xFF);
      expected += static_cast<char>(unit >> 8);
    }
  }
  // The writes make 66 bytes, 2 for the BOM and 64 for 32 units. Some of them must still be in the
  // buffer before Close.
  EXPECT_LT(bytes->data().size(), expected.size());
  EXPECT_EQ(converter->Close(), NS_OK);
  EXPECT_EQ(bytes->data(), expected);

  struct Case {
    uint32_t buffer;
    // The 20 units make 42 bytes with the BOM, and the sink is limited to 10. A buffer of 16 fills
    // during the write, which then fails. With 0 the write succeeds, so the text is still held and
    // the failure waits for Close.
    bool write_fails;
  } cases[] = {{16, true}, {0, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buffer);
    nsCOMPtr<MemoryOutputStream> full = new MemoryOutputStream(false);
    full->set_limit(10);
    nsCOMPtr<nsConverterOutputStream> into_full = new nsConverterOutputStream();
    ASSERT_EQ(into_full->Init(full, "UTF-16", c.buffer, 0), NS_OK);
    const std::u16string text = u"0123456789abcdefghij";
    bool ok = true;
    nsresult rv = into_full->Write(static_cast<uint32_t>(text.size()), text.data(), &ok);
    EXPECT_EQ(NS_FAILED(rv), c.write_fails);
    // Close must fail in both cases, also after a write has already reported the failure.
    EXPECT_TRUE(NS_FAILED(into_full->Close()));
  }
}

TEST_F(StreamsTest, ConverterWithoutReplacementRefusesALoneSurrogate) {
  nsCOMPtr<MemoryOutputStream> bytes = new MemoryOutputStream(false);
  nsCOMPtr<nsConverterOutputStream> converter = new nsConverterOutputStream();
  ASSERT_EQ(converter->Init(bytes, "UTF-8", 0, 0), NS_OK);
  // A second half with no first half before it. The replacement passed to Init is 0, so there is
  // nothing to put in its place and the write has to fail.
  const char16_t lone[] = {0xDC00, u'x'};
  // Starts as true to show that the failing write itself sets it to false.
  bool ok = true;
  EXPECT_TRUE(NS_FAILED(converter->Write(2, lone, &ok)));
  EXPECT_FALSE(ok);
}

TEST_F(StreamsTest, BufferedStreamHandsOnEverythingInOrderAndReportsTheSinksFailure) {
  nsCOMPtr<MemoryOutputStream> sink = new MemoryOutputStream(false);
  nsCOMPtr<nsBufferedOutputStream> buffered = new nsBufferedOutputStream();
  // Chunks below are 0 to 10 bytes long, so a buffer of 7 meets empty, smaller, exactly fitting
  // and larger writes, starting from many fill levels.
  ASSERT_EQ(buffered->Init(sink, 7), NS_OK);
  std::string expected;
  for (int i = 0; i < 50; ++i) {
    // The letter changes with each chunk, so swapped or lost chunks show up in the comparison. For
    // i = 14 the chunk is "ooo".
    std::string chunk(static_cast<size_t>(i % 11), static_cast<char>('a' + i % 26));
    uint32_t written = 0;
    ASSERT_EQ(buffered->Write(chunk.data(), static_cast<uint32_t>(chunk.size()), &written), NS_OK);
    EXPECT_EQ(written, chunk.size());
    expected += chunk;
  }
  EXPECT_LT(sink->data().size(), expected.size());
  EXPECT_EQ(buffered->Close(), NS_OK);
  EXPECT_EQ(sink->data(), expected);

  nsCOMPtr<MemoryOutputStream> full = new MemoryOutputStream(false);
  full->set_limit(3);
  nsCOMPtr<nsBufferedOutputStream> into_full = new nsBufferedOutputStream();
  ASSERT_EQ(into_full->Init(full, 4096), NS_OK);
  uint32_t written = 0;
  // Six bytes fit into the buffer of 4096, so the write succeeds although the sink takes only
  // three. A caller that ignores the result of Close would miss the loss.
  EXPECT_EQ(into_full->Write("abcdef", 6, &written), NS_OK);
  EXPECT_TRUE(NS_FAILED(into_full->Close()));
}

TEST_F(StreamsTest, FileOutputStreamOpensTruncatesSeeksAndRefuses) {
  std::string path = dir_ + "/out.bin";
  {
    std::ofstream old(path, std::ios::binary);
    // Longer than the new text, so that a missing truncation would leave a visible tail.
    old << "old contents that are longer";
  }
  nsCOMPtr<nsIFile> file = FileAt(path);
  nsCOMPtr<nsFileOutputStream> out = new nsFileOutputStream();
  ASSERT_EQ(out->Init(file, PR_WRONLY | PR_CREATE_FILE | PR_TRUNCATE, -1,
                      nsFileOutputStream::kSyncOnClose),
            NS_OK);
  uint32_t written = 0;
  ASSERT_EQ(out->Write("hello world", 11, &written), NS_OK);
  // Going back to the start and writing one byte replaces the "h" and leaves the rest; the
  // position is then 1, not the end of the file.
  ASSERT_EQ(out->Seek(nsISeekableStream::NS_SEEK_SET, 0), NS_OK);
  ASSERT_EQ(out->Write("J", 1, &written), NS_OK);
  int64_t at = -1;
  ASSERT_EQ(out->Tell(&at), NS_OK);
  EXPECT_EQ(at, 1);
  EXPECT_EQ(out->Close(), NS_OK);
  EXPECT_EQ(ReadAll(path), "Jello world");
  EXPECT_EQ(out->Write("x", 1, &written), NS_ERROR_UNEXPECTED);

  nsCOMPtr<nsFileOutputStream> exclusive = new nsFileOutputStream();
  // The file exists from the steps above, so exclusive creation must fail.
  EXPECT_EQ(exclusive->Init(file, PR_WRONLY | PR_CREATE_FILE | PR_EXCL, 0600, 0),
            NS_ERROR_FILE_ALREADY_EXISTS);
  nsCOMPtr<nsFileOutputStream> missing = new nsFileOutputStream();
  // PR_CREATE_FILE makes the file only; folders missing from its path are not created.
  EXPECT_EQ(missing->Init(FileAt(dir_ + "/no/such/folder"), PR_WRONLY | PR_CREATE_FILE, -1, 0),
            NS_ERROR_FILE_NOT_FOUND);
}

TEST_F(StreamsTest, LocalFileNamesAndRenames) {
  nsCOMPtr<nsIFile> file = FileAt(dir_);
  // Append takes one plain name. The two refused names must also leave the path as it was, which
  // the leaf and parent checks below confirm.
  EXPECT_EQ(file->AppendNative(nsCString("..")), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(file->AppendNative(nsCString("a/b")), NS_ERROR_INVALID_ARG);
  ASSERT_EQ(file->AppendNative(nsCString("first")), NS_OK);
  nsCString leaf;
  file->GetNativeLeafName(leaf);
  EXPECT_EQ(leaf, "first");
  nsCOMPtr<nsIFile> parent;
  ASSERT_EQ(file->GetParent(getter_AddRefs(parent)), NS_OK);
  nsCString parent_path;
  parent->GetNativePath(parent_path);
  EXPECT_EQ(parent_path, dir_);

  { std::ofstream(dir_ + "/first") << "1"; }
  { std::ofstream(dir_ + "/second") << "22"; }
  nsCOMPtr<nsIFile> target = FileAt(dir_ + "/second");
  // The target already exists and is replaced. "first" holds one byte and "second" two, so a size
  // of 1 proves that the contents moved.
  ASSERT_EQ(file->RenameTo(target), NS_OK);
  bool exists = true;
  FileAt(dir_ + "/first")->Exists(&exists);
  EXPECT_FALSE(exists);
  int64_t size = 0;
  ASSERT_EQ(target->GetFileSize(&size), NS_OK);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(target->Remove(false), NS_OK);
  // Removing a file that is already gone is an error, not a silent success.
  EXPECT_EQ(target->Remove(false), NS_ERROR_FILE_NOT_FOUND);
}

}  // namespace
