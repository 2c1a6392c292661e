#include "exchange/expected_rows.h"

#include <gtest/gtest.h>

namespace {

// What the import's proposed deletes rest on: each row once, in id order,
// without the rows the file named, also when rows are added after some
// were named.
TEST(ExpectedRowsTest, RowsLeftAreThoseAddedAndNotNamedInIdOrder) {
  ExpectedRows rows;
  rows.Add({30, 10, 20, 10});
  EXPECT_EQ(rows.Left(), (std::vector<int32_t>{10, 20, 30}));
  rows.Name(20);
  rows.Name(99);
  EXPECT_FALSE(rows.Contains(20));
  EXPECT_TRUE(rows.Contains(30));
  EXPECT_FALSE(rows.Contains(99));
  rows.Add({5, 30, 20});
  EXPECT_EQ(rows.Left(), (std::vector<int32_t>{5, 10, 20, 30}));
  rows.Clear();
  EXPECT_TRUE(rows.Left().empty());
  EXPECT_FALSE(rows.Contains(10));
}

}  // namespace
