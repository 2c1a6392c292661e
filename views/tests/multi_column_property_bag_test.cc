/*
 * Checks how MultiColumnPropertyBag turns the loose keys of a property bag into the fields of a
 * grid request, with no account or strategy involved. Each test writes keys, builds a request from
 * the bag and compares its fields. After changing the bag a test builds another request to see the
 * effect. Keys stay in the bag throughout a test, so the later parts build on what the earlier
 * ones wrote.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/nsCOMPtr.h"
#include "platform/property_bag.h"
#include "views/multi_column_property_bag.h"
#include "views/multi_column_property_names.h"

namespace {

using Names = MultiColumnPropertyNames;

class GridRequestTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NS_NewHashPropertyBag(getter_AddRefs(bag_)), NS_OK); }
  // The base is given as a literal and not through Names, so the numeric test also pins down the
  // texts of those keys.
  nsString Key(const char16_t* base, int n) {
    return MultiColumnPropertyBag::AppendN(nsString(base), n);
  }
  nsCOMPtr<nsIWritablePropertyBag2> bag_;
};

TEST_F(GridRequestTest, AMinimalRequestTakesTheDefaults) {
  bag_->SetPropertyAsInt32(Names::kTabType, 5);
  bag_->SetPropertyAsInt32(Names::kContextType, 0);
  bag_->SetPropertyAsInt32(Names::kAccountId, 9);
  bag_->SetPropertyAsInt32(Names::kContextId, 77);  // not read for the account
  MultiColumnPropertyBag request(bag_);
  EXPECT_EQ(request.tab_type, 5);
  EXPECT_EQ(request.context_type, 0);
  // In the account context the id comes from the account key, so this is 9 and not the 77 stored
  // as context id.
  EXPECT_EQ(request.context_id, 9);
  EXPECT_EQ(request.has_updates, 0);
  EXPECT_EQ(request.stats_interval, -1);
  EXPECT_TRUE(request.order_by.empty());
  EXPECT_FALSE(request.view_changes || request.view_updates || request.view_comments ||
               request.view_duplicates);
  EXPECT_EQ(request.errors_of_type, -1);
  EXPECT_TRUE(request.text_list.empty());
  // A missing field number reads as -1 because 0 is a real choice: a text search on field 0
  // exists.
  EXPECT_EQ(request.text_list_field, -1);
  EXPECT_EQ(request.text_list_kind, -1);
  EXPECT_EQ(request.text2_list_field, -1);
  EXPECT_EQ(request.scope_field, -1);
  EXPECT_EQ(request.allowable_campaign_status, 0);
  EXPECT_EQ(request.exclusions, 0u);
  EXPECT_TRUE(request.numeric_filters.empty());
  EXPECT_EQ(request.top_or_bottom.type, NUMERIC_NONE);
}

TEST_F(GridRequestTest, MissingTabAndContextMeanNoTabAndTheAccount) {
  bag_->SetPropertyAsInt32(Names::kAccountId, 4);
  bag_->SetPropertyAsInt32(Names::kContextId, 12);
  MultiColumnPropertyBag request(bag_);
  EXPECT_EQ(request.tab_type, -1);
  EXPECT_EQ(request.context_type, 0);
  EXPECT_EQ(request.context_id, 4);

  // With a context type other than the account, the context id that was ignored above, 12, is
  // taken.
  bag_->SetPropertyAsInt32(Names::kContextType, 2);
  EXPECT_EQ(MultiColumnPropertyBag(bag_).context_id, 12);
}

TEST_F(GridRequestTest, ListsAndScopeNeedAllTheirKeys) {
  // A text list counts only as a whole: list, field and match kind. The first list lacks its kind,
  // so its text and field are dropped too, while the second has all three and is kept.
  bag_->SetPropertyAsAString(Names::kViewTextList, nsString(u"red\nblue"));
  bag_->SetPropertyAsInt32(Names::kViewTextSearchOn, 3);  // no match kind
  bag_->SetPropertyAsAString(Names::kViewText2List, nsString(u"green"));
  bag_->SetPropertyAsInt32(Names::kViewText2SearchOn, 8);
  bag_->SetPropertyAsInt32(Names::kViewText2SearchType, 1);
  bag_->SetPropertyAsInt32(Names::kViewAllowableCampaignStatus, 3);  // no scope text
  bag_->SetPropertyAsInt32(Names::kViewScopeSearchOn, 1);
  bag_->SetPropertyAsAUTF8String(Names::kSearchTerm, nsCString(""));
  bag_->SetPropertyAsAString(Names::kSearchCpcTerm, nsString(u"1.5%"));
  // The highest and some low bits are set, so a read through 32 bits, which would leave 0x411,
  // fails the check below.
  bag_->SetPropertyAsUint64(Names::kViewExclusions, 0x8000000000000411ull);
  MultiColumnPropertyBag request(bag_);
  EXPECT_TRUE(request.text_list.empty());
  EXPECT_EQ(request.text_list_field, -1);
  EXPECT_EQ(request.text_list_kind, -1);
  EXPECT_EQ(request.text2_list, u"green");
  EXPECT_EQ(request.text2_list_field, 8);
  EXPECT_EQ(request.text2_list_kind, 1);
  EXPECT_EQ(request.allowable_campaign_status, 0);
  EXPECT_EQ(request.scope_field, -1);
  EXPECT_TRUE(request.search_term.empty());
  EXPECT_EQ(request.search_cpc_term, "1.5%");
  EXPECT_EQ(request.exclusions, 0x8000000000000411ull);

  // The scope text was the one key missing. Once it is there, the field 1 and the campaign status
  // 3 that were in the bag all along are taken, and the two-byte character comes through as UTF-8.
  bag_->SetPropertyAsAUTF8String(Names::kViewScopeSearchText, nsCString("sh\xc3\xb6"));
  MultiColumnPropertyBag scoped(bag_);
  EXPECT_EQ(scoped.scope_text, "sh\xc3\xb6");
  EXPECT_EQ(scoped.scope_field, 1);
  EXPECT_EQ(scoped.allowable_campaign_status, 3);
}

TEST_F(GridRequestTest, NumericFiltersAndTheTopOrBottomFilter) {
  // Filters 0 and 2 are top N and bottom N: the later one wins; filter 1 is
  // a comparison and goes to the list; filter 3 is never read.
  for (int n = 0; n < 4; ++n) bag_->SetPropertyAsInt32(Key(u"view_numeric_search_on", n), 125);
  bag_->SetPropertyAsInt32(Key(u"view_numeric_search_type", 0), NUMERIC_TOP_N);
  bag_->SetPropertyAsInt32(Key(u"view_numeric_search_type", 1), NUMERIC_GREATER);
  bag_->SetPropertyAsInt32(Key(u"view_numeric_search_type", 2), NUMERIC_BOTTOM_N);
  bag_->SetPropertyAsInt32(Key(u"view_numeric_search_type", 3), NUMERIC_LESS);
  bag_->SetPropertyAsInt64(Key(u"view_numeric_search_value", 0), 10);
  bag_->SetPropertyAsDouble(Key(u"view_numeric_search_value", 1), 4.0);  // integral double
  bag_->SetPropertyAsInt64(Key(u"view_numeric_search_value", 2), 20);
  bag_->SetPropertyAsInt64(Key(u"view_numeric_search_value", 3), 1);
  MultiColumnPropertyBag request(bag_);
  ASSERT_EQ(request.numeric_filters.size(), 1u);
  EXPECT_EQ(request.numeric_filters[0].type, NUMERIC_GREATER);
  EXPECT_EQ(request.numeric_filters[0].value, 4);
  // There is one slot for top and bottom filters, so the 20 of filter 2 replaces the 10 of filter
  // 0.
  EXPECT_EQ(request.top_or_bottom.type, NUMERIC_BOTTOM_N);
  EXPECT_EQ(request.top_or_bottom.value, 20);

  // Average position reads a double; a top count on it is truncated; a
  // fractional value on an integer field is missing, so its set is skipped.
  bag_->SetPropertyAsInt32(Key(u"view_numeric_search_on", 0), 123);
  // Filter 0 now sits on field 123 and its 5.7 becomes a count of 5. It holds the slot this time
  // because filter 2, given type 99 below, is no longer a bottom filter and moves to the list.
  // Filter 1 drops out with 4.5, which leaves one entry in the list.
  bag_->SetPropertyAsDouble(Key(u"view_numeric_search_value", 0), 5.7);
  bag_->SetPropertyAsDouble(Key(u"view_numeric_search_value", 1), 4.5);
  bag_->SetPropertyAsInt32(Key(u"view_numeric_search_type", 2), 99);  // no condition, still listed
  MultiColumnPropertyBag real(bag_);
  EXPECT_EQ(real.top_or_bottom.type, NUMERIC_TOP_N);
  EXPECT_EQ(real.top_or_bottom.field, 123);
  EXPECT_EQ(real.top_or_bottom.value, 5);
  ASSERT_EQ(real.numeric_filters.size(), 1u);
  EXPECT_EQ(real.numeric_filters[0].type, 99);

  // A count that is not a number becomes -1, a value for which the strategy writes no limit.
  bag_->SetPropertyAsDouble(Key(u"view_numeric_search_value", 0), NAN);
  EXPECT_EQ(MultiColumnPropertyBag(bag_).top_or_bottom.value, -1);
}

}  // namespace
