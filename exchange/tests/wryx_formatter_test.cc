/*
 * Takes one bulk-sheet formatter through its whole life, from a refused call before Init to a
 * refused call after Close, and compares the bytes it wrote. The rows are added and committed
 * first, then loaded back as wrapped items, because the formatter takes items and not ids. Its
 * output passes through a UTF-8 converter stream into a memory stream, which the test reads at the
 * end.
 */
#include <string>

#include <gtest/gtest.h>

#include "exchange/csv_formatter.h"
#include "exchange/tests/export_test_support.h"
#include "exchange/wryx_formatter.h"
#include "items/wryx_ad_group_item.h"
#include "items/wryx_campaign_item.h"
#include "items/wryx_keyword_item.h"
#include "platform/converter_output_stream.h"
#include "platform/memory_output_stream.h"

namespace {

class WRyxFormatterTest : public export_test::StoreFixture {
 protected:
  template <class Wrapper, class Item>
  nsCOMPtr<WIRyxDbItem> Wrap(int32_t local_id) {
    Item* raw = new Item();
    // Set before the fill, which looks the row up by this id.
    raw->set_local_id(local_id);
    EXPECT_TRUE(raw->FillFromLocalId(db_->statements()));
    return nsCOMPtr<WIRyxDbItem>(new Wrapper(raw, db_, false, false));
  }
};

// Single items in the bulk-sheet format: the kind chooses the line, parents
// are named without a line, and nothing is written without a stream.
TEST_F(WRyxFormatterTest, WritesSingleItemsByTheirKind) {
  int32_t campaign = AddCampaign("Shoes", 5000000);
  int32_t ad_group = AddAdGroup(campaign, "boots", 1000000);
  int32_t keyword = AddKeyword(campaign, ad_group, "red boots", 1, false, 2000000);
  Commit();
  nsCOMPtr<WIRyxDbItem> shoes = Wrap<WRyxCampaignItem, RyxCampaignItem>(campaign);
  nsCOMPtr<WIRyxDbItem> boots = Wrap<WRyxAdGroupItem, RyxAdGroupItem>(ad_group);
  nsCOMPtr<WIRyxDbItem> red = Wrap<WRyxKeywordItem, RyxKeywordItem>(keyword);

  nsCOMPtr<WIRyxFormatter> formatter = new WRyxFormatter(new CSVFormatter());
  EXPECT_EQ(formatter->WriteItem(shoes), NS_ERROR_UNEXPECTED) << "before Init";
  nsCOMPtr<MemoryOutputStream> bytes = new MemoryOutputStream(false);
  nsCOMPtr<nsConverterOutputStream> text = new nsConverterOutputStream();
  ASSERT_EQ(NS_OK, text->Init(bytes, "UTF-8", 0, 0));
  EXPECT_EQ(formatter->Init(nullptr, 0x4), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(formatter->Init(text, 0x10000), NS_ERROR_INVALID_ARG);
  // The two refused calls above must leave the formatter open to a proper Init.
  ASSERT_EQ(NS_OK, formatter->Init(text, 0x10005));
  EXPECT_EQ(NS_OK, formatter->WriteItem(shoes));
  // Adds no row, yet the keyword's row below has boots in its Ad Group column.
  EXPECT_EQ(NS_OK, formatter->SetParentFields(boots));
  EXPECT_EQ(formatter->SetParentFields(red), NS_ERROR_INVALID_ARG);
  EXPECT_EQ(formatter->WriteItem(nullptr), NS_ERROR_NULL_POINTER);
  EXPECT_EQ(NS_OK, formatter->WriteItem(red));
  EXPECT_EQ(NS_OK, formatter->Close());
  EXPECT_EQ(formatter->WriteItem(red), NS_ERROR_UNEXPECTED) << "after Close";
  // Amounts are stored in millionths, so 5000000 is written as 5.00. A row stops at its last
  // filled column.
  EXPECT_EQ(bytes->data(),
            "Campaign\tCampaign Daily Budget\tAd Group\tKeyword\tKeyword Type\tMax CPC\tMin CPC\t"
            "Destination URL\n"
            "Shoes\t5.00\n"
            "Shoes\t\tboots\tred boots\tExact\t2.00\n");
}

}  // namespace
