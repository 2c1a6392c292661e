/*
 * Checks the typed getters and setters of the hash property bag. The numeric test is a table: each
 * row stores one value through a Setter in a new bag, then reads it back through the numeric and
 * bool getters and compares result codes and outputs. The other tests cover text conversion,
 * missing names and null outputs, replacement by another type, and the identity of the object
 * behind its interfaces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "platform/nsCOMPtr.h"
#include "platform/property_bag.h"

namespace {

// Shared by the setters below and the getters in the tests, so both sides address the same
// property.
const nsString kKey(u"key");

// Uses EXPECT because ASSERT cannot be used in a function that returns a value.
nsCOMPtr<nsIWritablePropertyBag2> NewBag() {
  nsCOMPtr<nsIWritablePropertyBag2> bag;
  EXPECT_EQ(NS_NewHashPropertyBag(getter_AddRefs(bag)), NS_OK);
  return bag;
}

using Setter = std::function<void(nsIWritablePropertyBag2*)>;

// This and the helpers below wrap one typed setter call each, so that a table row can carry both
// the value and the type it is stored as.
Setter Int32(int32_t v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsInt32(kKey, v); };
}
Setter Uint32(uint32_t v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsUint32(kKey, v); };
}
Setter Int64(int64_t v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsInt64(kKey, v); };
}
Setter Uint64(uint64_t v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsUint64(kKey, v); };
}
Setter Double(double v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsDouble(kKey, v); };
}
Setter Bool(bool v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsBool(kKey, v); };
}
// Keeps only the pointer and builds the string when the setter runs, so |v| must live that long,
// as a literal does. The same holds for Utf8.
Setter Wide(const char16_t* v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsAString(kKey, nsString(v)); };
}
Setter Utf8(const char* v) {
  return [v](nsIWritablePropertyBag2* b) { b->SetPropertyAsAUTF8String(kKey, nsCString(v)); };
}

// What each numeric getter gives for one stored value: NS_OK with the value,
// or the failure code. Every getter is tried on every row.
struct NumericRow {
  const char* what;
  // Run once per row, on that row's own bag.
  Setter set;
  nsresult int32_rv;
  int32_t int32_value;
  nsresult int64_rv;
  int64_t int64_value;
  nsresult uint64_rv;
  uint64_t uint64_value;
  nsresult double_rv;
  double double_value;
  nsresult bool_rv;
  // Comes last in a row, after |bool_rv|. Like that one it has no expected value beside it: only
  // the result code is compared.
  nsresult uint32_rv;
};

constexpr nsresult kOk = NS_OK;
constexpr nsresult kNo = NS_ERROR_CANNOT_CONVERT_DATA;

// The integer getters succeed only if the stored number is whole and in their range: 5.0 reads as
// 5 everywhere, 1.5 nowhere but as a double. The double getter is more lenient, since the largest
// uint64, 2^64 - 1, is expected to come back rounded to 2^64. Bools and text do not convert to
// numbers, nor numbers to bools.
TEST(HashPropertyBagTest, NumericGettersConvertOnlyWithoutLoss) {
  const int64_t kMin64 = std::numeric_limits<int64_t>::min();
  const uint64_t kMaxU64 = std::numeric_limits<uint64_t>::max();
  // The doubles sit on the edges of the integer ranges. -2^31 is the lowest int32 and fits, while
  // 2^31 is one too many. 2^63 is past int64 but fits uint64, and 2^64 is past both. A range check
  // against the maximum converted to double would be wrong here, because 2^63 - 1 rounds up to
  // 2^63 and would let it through.
  const std::vector<NumericRow> rows = {
      {"int32 -7", Int32(-7), kOk, -7, kOk, -7, kNo, 0, kOk, -7.0, kNo, kNo},
      {"uint32 max", Uint32(4294967295u), kNo, 0, kOk, 4294967295, kOk, 4294967295u, kOk,
       4294967295.0, kNo, kOk},
      {"int64 2^31", Int64(int64_t{1} << 31), kNo, 0, kOk, int64_t{1} << 31, kOk, 1u << 31, kOk,
       2147483648.0, kNo, kOk},
      {"int64 min", Int64(kMin64), kNo, 0, kOk, kMin64, kNo, 0, kOk, -9223372036854775808.0, kNo,
       kNo},
      {"uint64 max", Uint64(kMaxU64), kNo, 0, kNo, 0, kOk, kMaxU64, kOk, 18446744073709551616.0,
       kNo, kNo},
      {"double 5", Double(5.0), kOk, 5, kOk, 5, kOk, 5, kOk, 5.0, kNo, kOk},
      {"double -0", Double(-0.0), kOk, 0, kOk, 0, kOk, 0, kOk, -0.0, kNo, kOk},
      {"double 1.5", Double(1.5), kNo, 0, kNo, 0, kNo, 0, kOk, 1.5, kNo, kNo},
      {"double -1", Double(-1.0), kOk, -1, kOk, -1, kNo, 0, kOk, -1.0, kNo, kNo},
      {"double 2^31", Double(2147483648.0), kNo, 0, kOk, int64_t{1} << 31, kOk, 1u << 31, kOk,
       2147483648.0, kNo, kOk},
      {"double -2^31", Double(-2147483648.0), kOk, std::numeric_limits<int32_t>::min(), kOk,
       -(int64_t{1} << 31), kNo, 0, kOk, -2147483648.0, kNo, kNo},
      {"double 2^63", Double(9223372036854775808.0), kNo, 0, kNo, 0, kOk, uint64_t{1} << 63, kOk,
       9223372036854775808.0, kNo, kNo},
      {"double 2^64", Double(18446744073709551616.0), kNo, 0, kNo, 0, kNo, 0, kOk,
       18446744073709551616.0, kNo, kNo},
      {"double inf", Double(HUGE_VAL), kNo, 0, kNo, 0, kNo, 0, kOk, HUGE_VAL, kNo, kNo},
      {"bool true", Bool(true), kNo, 0, kNo, 0, kNo, 0, kNo, 0, kOk, kNo},
      {"string 12", Wide(u"12"), kNo, 0, kNo, 0, kNo, 0, kNo, 0, kNo, kNo},
      {"utf8 12", Utf8("12"), kNo, 0, kNo, 0, kNo, 0, kNo, 0, kNo, kNo},
  };
  for (const NumericRow& row : rows) {
    // Names the row in a failure message, as the checks are the same lines for all rows.
    SCOPED_TRACE(row.what);
    nsCOMPtr<nsIWritablePropertyBag2> bag = NewBag();
    row.set(bag);
    // Outputs start at a sentinel: a failing getter must leave them alone.
    int32_t i32 = 99;
    EXPECT_EQ(bag->GetPropertyAsInt32(kKey, &i32), row.int32_rv);
    EXPECT_EQ(i32, row.int32_rv == kOk ? row.int32_value : 99);
    int64_t i64 = 99;
    EXPECT_EQ(bag->GetPropertyAsInt64(kKey, &i64), row.int64_rv);
    EXPECT_EQ(i64, row.int64_rv == kOk ? row.int64_value : 99);
    uint64_t u64 = 99;
    EXPECT_EQ(bag->GetPropertyAsUint64(kKey, &u64), row.uint64_rv);
    EXPECT_EQ(u64, row.uint64_rv == kOk ? row.uint64_value : 99u);
    double d = 99;
    EXPECT_EQ(bag->GetPropertyAsDouble(kKey, &d), row.double_rv);
    // Compares by value, so the "double -0" row would pass with either sign of zero.
    EXPECT_EQ(d, row.double_rv == kOk ? row.double_value : 99.0);
    bool b = false;
    EXPECT_EQ(bag->GetPropertyAsBool(kKey, &b), row.bool_rv);
    uint32_t u32 = 99;
    EXPECT_EQ(bag->GetPropertyAsUint32(kKey, &u32), row.uint32_rv);
  }
}

TEST(HashPropertyBagTest, StringGettersConvertBetweenUtf8AndUtf16) {
  nsCOMPtr<nsIWritablePropertyBag2> bag = NewBag();
  // Covers the different encoded lengths: one byte for "G", two for U+00FC, U+00DF and U+0634, and
  // four for U+1F600, which takes a surrogate pair in UTF-16. That makes 10 units here and 15
  // bytes in |utf8|.
  const nsString wide(u"Gr\u00fc\u00dfe \u0634 \U0001F600");
  // Split before the "e" because a hex escape takes in all hex digits that follow: "\x9fe" would
  // be read as one escape.
  const nsCString utf8(
      "Gr\xc3\xbc\xc3\x9f"
      "e \xd8\xb4 \xf0\x9f\x98\x80");

  bag->SetPropertyAsAString(nsString(u"w"), wide);
  bag->SetPropertyAsAUTF8String(nsString(u"u"), utf8);
  bag->SetPropertyAsACString(nsString(u"c"), utf8);
  // Each stored form is read through all three string getters. The bytes set as an ACString must
  // be taken as UTF-8 when they are read as wide text.
  for (const char16_t* name : {u"w", u"u", u"c"}) {
    SCOPED_TRACE(NS_ConvertUTF16toUTF8(name));
    nsString as_wide;
    nsCString as_utf8, as_bytes;
    EXPECT_EQ(bag->GetPropertyAsAString(nsString(name), as_wide), NS_OK);
    EXPECT_EQ(bag->GetPropertyAsAUTF8String(nsString(name), as_utf8), NS_OK);
    EXPECT_EQ(bag->GetPropertyAsACString(nsString(name), as_bytes), NS_OK);
    EXPECT_EQ(as_wide, wide);
    EXPECT_EQ(as_utf8, utf8);
    EXPECT_EQ(as_bytes, utf8);
  }

  // Numbers and bools are not text.
  bag->SetPropertyAsInt32(kKey, 12);
  nsString untouched(u"keep");
  EXPECT_EQ(bag->GetPropertyAsAString(kKey, untouched), NS_ERROR_CANNOT_CONVERT_DATA);
  EXPECT_EQ(untouched, u"keep");
}

TEST(HashPropertyBagTest, MissingNamesAndNullOutputsFailWithoutWriting) {
  nsCOMPtr<nsIWritablePropertyBag2> bag = NewBag();
  bag->SetPropertyAsInt32(nsString(u"Key"), 1);  // names are case-sensitive
  int32_t value = 7;
  EXPECT_EQ(bag->GetPropertyAsInt32(kKey, &value), NS_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(value, 7);
  nsCString text("keep");
  EXPECT_EQ(bag->GetPropertyAsAUTF8String(kKey, text), NS_ERROR_NOT_AVAILABLE);
  EXPECT_EQ(text, "keep");
  // The property exists under this name, so the failure comes from the null output alone.
  EXPECT_EQ(bag->GetPropertyAsInt32(nsString(u"Key"), nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(bag->GetPropertyAsBool(nsString(u"Key"), nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(NS_NewHashPropertyBag(nullptr), NS_ERROR_NULL_POINTER);
}

// A name has one value with one type. After the bool replaces the text, the string getter reports
// a failed conversion instead of finding the old text, and the int32 in turn hides the bool.
TEST(HashPropertyBagTest, ASetterReplacesAValueOfAnyType) {
  nsCOMPtr<nsIWritablePropertyBag2> bag = NewBag();
  bag->SetPropertyAsAString(kKey, nsString(u"text"));
  bag->SetPropertyAsBool(kKey, true);
  bool flag = false;
  EXPECT_EQ(bag->GetPropertyAsBool(kKey, &flag), NS_OK);
  EXPECT_TRUE(flag);
  nsString text;
  EXPECT_EQ(bag->GetPropertyAsAString(kKey, text), NS_ERROR_CANNOT_CONVERT_DATA);
  bag->SetPropertyAsInt32(kKey, 3);
  EXPECT_EQ(bag->GetPropertyAsBool(kKey, &flag), NS_ERROR_CANNOT_CONVERT_DATA);
}

TEST(HashPropertyBagTest, ReadableAndWritableInterfacesAreOneObject) {
  nsCOMPtr<nsIWritablePropertyBag2> bag = NewBag();
  bag->SetPropertyAsInt32(kKey, 42);
  nsCOMPtr<nsIPropertyBag2> readable = do_QueryInterface<nsIPropertyBag2>(bag);
  ASSERT_TRUE(readable);
  int32_t value = 0;
  EXPECT_EQ(readable->GetPropertyAsInt32(kKey, &value), NS_OK);
  EXPECT_EQ(value, 42);
  // COM's identity rule: asking any interface of an object for nsISupports gives the same pointer,
  // so comparing the two tells whether they are one object.
  nsCOMPtr<nsISupports> a = do_QueryInterface<nsISupports>(bag);
  nsCOMPtr<nsISupports> b = do_QueryInterface<nsISupports>(readable);
  EXPECT_EQ(a.get(), b.get());
  // The way back from nsISupports must lead to the interface pointer the test began with.
  nsCOMPtr<nsIWritablePropertyBag2> back = do_QueryInterface<nsIWritablePropertyBag2>(a);
  EXPECT_EQ(back.get(), bag.get());
}

}  // namespace
