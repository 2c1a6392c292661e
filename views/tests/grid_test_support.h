// A real account file for grid tests, with small builders for its rows and
// a grid request bag.
#ifndef VIEWS_TESTS_GRID_TEST_SUPPORT_H_
#define VIEWS_TESTS_GRID_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/atom_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsITreeBoxObject.h"
#include "platform/property_bag.h"
#include "store/string_printf.h"
#include "store/tests/item_test_support.h"
#include "views/multi_column_property_bag.h"
#include "views/multi_column_property_names.h"
#include "views/multi_column_strategy.h"

namespace grid_test {

using Names = MultiColumnPropertyNames;

// Remembers every RowCountChanged.
class RecordingTreeBox : public nsITreeBoxObject {
  NS_DECL_ISUPPORTS
 public:
  NS_IMETHOD RowCountChanged(int32_t index, int32_t count) override {
    calls.emplace_back(index, count);
    return NS_OK;
  }
  std::vector<std::pair<int32_t, int32_t>> calls;

 private:
  ~RecordingTreeBox() override = default;
};

inline NS_IMPL_QUERY_INTERFACE(RecordingTreeBox, nsITreeBoxObject)

class GridFixture : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    item_test::StoreFixture::SetUp();
    ASSERT_EQ(AtomService::Install(), NS_OK);
    ASSERT_EQ(NS_NewHashPropertyBag(getter_AddRefs(bag_)), NS_OK);
    rows_.assign(6, std::vector<int32_t>());
  }
  void TearDown() override {
    strategy_.reset();
    AtomService::Uninstall();
    item_test::StoreFixture::TearDown();
  }

  void Exec(const std::string& sql) { item_test::Exec(account_, sql); }
  void Campaign(int id, const std::string& name, int status = 0, int service_id = 0,
                int targeting = 0, int state = 1) {
    Exec(StringPrintf("insert into campaigns (localid, campaignid, name, status, state, "
                      "startdate, enddate, targeting, dailybudget) values (%d, %d, '%s', %d, "
                      "%d, 20240101, 20301231, %d, 1000000);",
                      id, service_id, name.c_str(), status, state, targeting));
  }
  void AdGroup(int id, int campaign, const std::string& name, int service_id = 0) {
    Exec(StringPrintf("insert into adgroups (localid, adgroupid, localcampaignid, name, status, "
                      "state, maxcpc, maxcpm, maxcontentcpc) values (%d, %d, %d, '%s', 0, 1, "
                      "100000, 0, 0);",
                      id, service_id, campaign, name.c_str()));
  }
  // A keyword of ad group |ad_group| (0 for a campaign negative).
  void Keyword(int id, int ad_group, int campaign, const std::string& text, int match = 0,
               int negative = 0, int paused = 0, int status = 0, int64_t service_id = 0) {
    Exec(StringPrintf("insert into keywords (localid, keywordid, localadgroupid, adgroupid, "
                      "localcampaignid, text, matchtype, negative, paused, status, state, "
                      "maxcpc, mincpc) values (%d, %lld, %d, %d, %d, '%s', %d, %d, %d, %d, 1, "
                      "0, 0);",
                      id, static_cast<long long>(service_id), ad_group, ad_group * 10,
                      ad_group > 0 ? -1 : campaign,
                      text.c_str(), match, negative, paused, status));
  }
  void Website(int id, int ad_group, int campaign, const std::string& url, int negative = 0,
               int paused = 0, int status = 0) {
    Exec(StringPrintf("insert into websites (localid, websiteid, localadgroupid, localcampaignid, "
                      "url, negative, paused, status, state, maxcpm) values (%d, 0, %d, %d, '%s', "
                      "%d, %d, %d, 1, 0);",
                      id, ad_group, ad_group > 0 ? -1 : campaign, url.c_str(), negative, paused,
                      status));
  }

  void Set(const nsString& key, int32_t value) { bag_->SetPropertyAsInt32(key, value); }
  void SetText(const nsString& key, const char* utf8) {
    bag_->SetPropertyAsAUTF8String(key, nsCString(utf8));
  }
  void SetNumeric(int n, int field, int type, double value) {
    Set(MultiColumnPropertyBag::AppendN(Names::kViewNumericSearchOnBase, n), field);
    Set(MultiColumnPropertyBag::AppendN(Names::kViewNumericSearchTypeBase, n), type);
    bag_->SetPropertyAsDouble(MultiColumnPropertyBag::AppendN(Names::kViewNumericSearchValueBase, n),
                              value);
  }

  // Reads the bag, makes the tab's strategy and fills the rows; gives the
  // query text the strategy built.
  std::string Fill(int tab) {
    Set(Names::kTabType, tab);
    request_.reset(new MultiColumnPropertyBag(bag_));
    strategy_.reset(MultiColumnStrategy::CreateStrategy(request_.get()));
    EXPECT_TRUE(strategy_);
    if (!strategy_) return std::string();
    strategy_->FillView(db_, &rows_, &stats_);
    return strategy_->BuildQuery();
  }

  nsCOMPtr<nsIWritablePropertyBag2> bag_;
  std::unique_ptr<MultiColumnPropertyBag> request_;
  std::unique_ptr<MultiColumnStrategy> strategy_;
  RowTables rows_;
  StatsRequestMap stats_;
};

}  // namespace grid_test

#endif  // VIEWS_TESTS_GRID_TEST_SUPPORT_H_
