// What the TLS library keeps for a thread (its random generators, its error
// queue) is freed by the thread's SoapTransport::EndThread, before the
// thread counts itself ended: a process that exits as soon as its threads
// are counted out leaves nothing of theirs behind. The library's blocks are
// counted by allocation functions of ours, which must be installed before
// its first allocation: hence a binary of its own.
#include "service/soap_transport.h"

#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

std::atomic<long> live_blocks{0};

void* CountedMalloc(size_t size, const char*, int) {
  void* block = malloc(size);
  if (block) ++live_blocks;
  return block;
}

void* CountedRealloc(void* block, size_t size, const char* file, int line) {
  if (!block) return CountedMalloc(size, file, line);
  if (size == 0) {
    free(block);
    --live_blocks;
    return nullptr;
  }
  return realloc(block, size);
}

void CountedFree(void* block, const char*, int) {
  if (!block) return;
  free(block);
  --live_blocks;
}

// Before main, so before the library's first allocation.
const bool counting = CRYPTO_set_mem_functions(CountedMalloc, CountedRealloc, CountedFree) == 1;

// What a TLS handshake and a failed call leave on a thread.
void UseTheLibrary() {
  unsigned char bytes[32];
  ASSERT_EQ(RAND_bytes(bytes, sizeof bytes), 1);
  ERR_raise(ERR_LIB_SSL, ERR_R_INTERNAL_ERROR);
}

TEST(EndThreadTest, AThreadHoldsNothingOfTheTlsLibraryOnceItEnds) {
  ASSERT_TRUE(counting) << "the TLS library allocated before its blocks could be counted";
  // The library's shared state, made once by its first user.
  UseTheLibrary();
  ERR_clear_error();

  long before = 0, used = 0, after = 0;
  std::thread worker([&] {
    before = live_blocks.load();
    UseTheLibrary();
    used = live_blocks.load();
    SoapTransport::EndThread();
    after = live_blocks.load();
  });
  worker.join();
  EXPECT_GT(used, before) << "the thread made no state of its own to free";
  EXPECT_EQ(after, before);
}

}  // namespace
