/*
 * Checks the allocator's failure hook, and the string copies built on the allocator. The hook is
 * state shared by the whole process, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/nsMemory.h"

namespace {

class MemoryTest : public ::testing::Test {
 protected:
  // Zero disarms the hook; a count left over would fail an allocation in a later test.
  void TearDown() override { nsMemory::FailNthAllocationForTesting(0); }
};

TEST_F(MemoryTest, HookFailsExactlyTheNthAllocation) {
  nsMemory::FailNthAllocationForTesting(3);
  void* first = nsMemory::Alloc(8);
  // Clone counts as an allocation too, so the Alloc after it is the third. The fourth succeeds
  // because the hook fires once.
  void* second = nsMemory::Clone("abc", 4);
  void* third = nsMemory::Alloc(8);
  void* fourth = nsMemory::Alloc(8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  nsMemory::Free(first);
  nsMemory::Free(second);
  nsMemory::Free(fourth);
}

TEST_F(MemoryTest, FailedReallocLeavesTheBlockIntact) {
  char* block = static_cast<char*>(nsMemory::Clone("kept", 5));
  ASSERT_NE(block, nullptr);
  nsMemory::FailNthAllocationForTesting(1);
  EXPECT_EQ(nsMemory::Realloc(block, 1 << 20), nullptr);
  EXPECT_STREQ(block, "kept");
  // The hook is spent by the failure above, and |block| is still owned here, so it can be grown
  // again.
  char* grown = static_cast<char*>(nsMemory::Realloc(block, 64));
  ASSERT_NE(grown, nullptr);
  EXPECT_STREQ(grown, "kept");
  nsMemory::Free(grown);
}

TEST_F(MemoryTest, CopiesCarryTheWholeTextAndATerminator) {
  // Three characters of one, two and three bytes in UTF-8, each a single UTF-16 unit.
  nsString wide(u"a\u00e9\u4e2d");
  PRUnichar* unicode = ToNewUnicode(wide);
  ASSERT_NE(unicode, nullptr);
  EXPECT_EQ(std::u16string(unicode), wide);
  nsMemory::Free(unicode);

  nsCString empty;
  char* narrow = ToNewCString(empty);
  ASSERT_NE(narrow, nullptr);
  EXPECT_EQ(narrow[0], '\0');
  nsMemory::Free(narrow);

  nsMemory::FailNthAllocationForTesting(1);
  EXPECT_EQ(ToNewCString(nsCString("x")), nullptr);
}

}  // namespace
