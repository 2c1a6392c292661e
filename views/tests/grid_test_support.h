// A real account file for grid tests, with small builders for its rows and
// a grid request bag.
#ifndef VIEWS_TESTS_GRID_TEST_SUPPORT_H_
#define VIEWS_TESTS_GRID_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/atom_service.h"
#include "platform/nsCOMPtr.h"
#include "platform/nsIAtom.h"
#include "platform/nsISupportsArray.h"
#include "platform/nsITreeBoxObject.h"
#include "platform/nsITreeSelection.h"
#include "platform/property_bag.h"
#include "store/base/string_printf.h"
#include "store/tests/item_test_support.h"
#include "views/multi_column_property_bag.h"
#include "views/multi_column_property_names.h"
#include "views/multi_column_strategy.h"

namespace grid_test {

using Names = MultiColumnPropertyNames;

// Remembers every RowCountChanged in |calls|, and every call in |events|.
class RecordingTreeBox : public nsITreeBoxObject {
  NS_DECL_ISUPPORTS
 public:
  NS_IMETHOD Invalidate() override {
    events.push_back("invalidate");
    return NS_OK;
  }
  NS_IMETHOD InvalidateRow(int32_t index) override {
    events.push_back("invalidate " + std::to_string(index));
    return NS_OK;
  }
  // Recorded twice: |calls| keeps the numbers for comparison, |events| shows where the change
  // falls among the batch and invalidate calls.
  NS_IMETHOD RowCountChanged(int32_t index, int32_t count) override {
    calls.emplace_back(index, count);
    events.push_back("rows " + std::to_string(index) + " " + std::to_string(count));
    return NS_OK;
  }
  NS_IMETHOD BeginUpdateBatch() override {
    events.push_back("begin");
    return NS_OK;
  }
  NS_IMETHOD EndUpdateBatch() override {
    events.push_back("end");
    return NS_OK;
  }
  std::vector<std::pair<int32_t, int32_t>> calls;
  std::vector<std::string> events;

 private:
  ~RecordingTreeBox() override = default;
};

// Needs inline because the definition stands in a header that more than one test file includes.
inline NS_IMPL_QUERY_INTERFACE(RecordingTreeBox, nsITreeBoxObject)

    // A selection of the rows in |rows| that counts the select events a widget
    // would receive: one per Select and per lifted suppression, none while
    // suppressed or detached from its widget.
    class RecordingSelection : public nsITreeSelection {
  NS_DECL_ISUPPORTS
 public:
  NS_IMETHOD SetTree(nsITreeBoxObject* tree) override {
    attached = tree != nullptr;
    return NS_OK;
  }
  NS_IMETHOD GetCount(int32_t* count) override {
    *count = static_cast<int32_t>(rows.size());
    return NS_OK;
  }
  NS_IMETHOD IsSelected(int32_t index, bool* result) override {
    *result = std::find(rows.begin(), rows.end(), index) != rows.end();
    return NS_OK;
  }
  NS_IMETHOD Select(int32_t index) override {
    rows = {index};
    Fire();
    return NS_OK;
  }
  // Sorts a copy of |rows| and walks its runs of consecutive numbers, counting them in |range|.
  // With rows {5, 2, 3}, range 0 is 2 to 3 and range 1 is 5 to 5, while range 2 gives
  // NS_ERROR_INVALID_ARG and leaves both outputs alone. The rows must be distinct, since a
  // repeated number would start a new range.
  NS_IMETHOD GetRangeAt(int32_t i, int32_t* min, int32_t* max) override {
    std::vector<int32_t> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    int32_t range = -1;
    for (size_t k = 0; k < sorted.size(); ++k) {
      if (k == 0 || sorted[k] != sorted[k - 1] + 1) {
        if (range == i) return NS_OK;
        ++range;
        if (range == i) *min = sorted[k];
      }
      if (range == i) *max = sorted[k];
    }
    return range == i ? NS_OK : NS_ERROR_INVALID_ARG;
  }
  NS_IMETHOD SetSelectEventsSuppressed(bool value) override {
    // The flag is stored before Fire looks at it: while attached, switching suppression on counts
    // nothing and switching it off counts one event, even if no row was selected meanwhile.
    suppressed = value;
    Fire();
    return NS_OK;
  }

  std::vector<int32_t> rows;
  bool attached = false;
  bool suppressed = false;
  int select_events = 0;

 private:
  ~RecordingSelection() override = default;
  void Fire() {
    if (attached && !suppressed) ++select_events;
  }
};

inline NS_IMPL_QUERY_INTERFACE(RecordingSelection, nsITreeSelection)

    // The texts of the atoms in |properties|, in order.
    inline std::vector<std::string> AtomNames(nsISupportsArray* properties) {
  std::vector<std::string> names;
  uint32_t count = 0;
  properties->Count(&count);
  for (uint32_t i = 0; i < count; ++i) {
    nsCOMPtr<nsISupports> element;
    properties->GetElementAt(i, getter_AddRefs(element));
    nsString name;
    do_QueryInterface<nsIAtom>(element)->ToString(name);
    names.push_back(NS_ConvertUTF16toUTF8(name));
  }
  return names;
}

// Connects a property bag to a strategy. A test adds account rows, puts keys in |bag_|, calls Fill
// and then looks at |rows_| and |stats_|. The bag lives for the whole test, so a key set for one
// Fill still counts in the next until it is overwritten.
class GridFixture : public item_test::StoreFixture {
 protected:
  void SetUp() override {
    item_test::StoreFixture::SetUp();
    ASSERT_EQ(AtomService::Install(), NS_OK);
    ASSERT_EQ(NS_NewHashPropertyBag(getter_AddRefs(bag_)), NS_OK);
    rows_.assign(6, std::vector<int32_t>());
  }
  void TearDown() override {
    // The strategy goes first, while the request it points to, the atom service and the database
    // it was filled from are still there.
    strategy_.reset();
    AtomService::Uninstall();
    item_test::StoreFixture::TearDown();
  }

  void Exec(const std::string& sql) { item_test::Exec(account_, sql); }
  // The name is formatted straight into the SQL, so the caller must double a quote in it; the
  // texts of the builders below need the same.
  void Campaign(int id, const std::string& name, int status = 0, int service_id = 0,
                int targeting = 0, int state = 1) {
    Exec(
        StringPrintf("insert into campaigns (localid, campaignid, name, status, state, "
                     "startdate, enddate, targeting, dailybudget) values (%d, %d, '%s', %d, "
                     "%d, 20240101, 20301231, %d, 1000000);",
                     id, service_id, name.c_str(), status, state, targeting));
  }
  // The maxcpc of 100000 matters for keywords: Keyword writes 0 there, so a query that falls back
  // to the ad group's price gets this one.
  void AdGroup(int id, int campaign, const std::string& name, int service_id = 0) {
    Exec(
        StringPrintf("insert into adgroups (localid, adgroupid, localcampaignid, name, status, "
                     "state, maxcpc, maxcpm, maxcontentcpc) values (%d, %d, %d, '%s', 0, 1, "
                     "100000, 0, 0);",
                     id, service_id, campaign, name.c_str()));
  }
  // A keyword of ad group |ad_group| (0 for a campaign negative).
  void Keyword(int id, int ad_group, int campaign, const std::string& text, int match = 0,
               int negative = 0, int paused = 0, int status = 0, int64_t service_id = 0) {
    // With an ad group the campaign argument is dropped and -1 stored. The adgroupid column gets
    // ad_group * 10, so 100 for group 10, which is not the service id given to AdGroup (601 in the
    // tests).
    Exec(
        StringPrintf("insert into keywords (localid, keywordid, localadgroupid, adgroupid, "
                     "localcampaignid, text, matchtype, negative, paused, status, state, "
                     "maxcpc, mincpc) values (%d, %lld, %d, %d, %d, '%s', %d, %d, %d, %d, 1, "
                     "0, 0);",
                     id, static_cast<long long>(service_id), ad_group, ad_group * 10,
                     ad_group > 0 ? -1 : campaign, text.c_str(), match, negative, paused, status));
  }
  void Website(int id, int ad_group, int campaign, const std::string& url, int negative = 0,
               int paused = 0, int status = 0) {
    Exec(StringPrintf(
        "insert into websites (localid, websiteid, localadgroupid, localcampaignid, "
        "url, negative, paused, status, state, maxcpm) values (%d, 0, %d, %d, '%s', "
        "%d, %d, %d, 1, 0);",
        id, ad_group, ad_group > 0 ? -1 : campaign, url.c_str(), negative, paused, status));
  }

  void Set(const nsString& key, int32_t value) { bag_->SetPropertyAsInt32(key, value); }
  void SetText(const nsString& key, const char* utf8) {
    bag_->SetPropertyAsAUTF8String(key, nsCString(utf8));
  }
  // Writes the three keys of filter |n|, which runs from 0 to 2 because a fourth filter is not
  // read. The value is stored as a double even for whole-number fields, where 10.0 is read as 10.
  void SetNumeric(int n, int field, int type, double value) {
    Set(MultiColumnPropertyBag::AppendN(Names::kViewNumericSearchOnBase, n), field);
    Set(MultiColumnPropertyBag::AppendN(Names::kViewNumericSearchTypeBase, n), type);
    bag_->SetPropertyAsDouble(
        MultiColumnPropertyBag::AppendN(Names::kViewNumericSearchValueBase, n), value);
  }

  // Reads the bag, makes the tab's strategy and fills the rows; gives the
  // query text the strategy built.
  std::string Fill(int tab) {
    Set(Names::kTabType, tab);
    // The strategy gets a bare pointer to this request, so the request must live as long as the
    // strategy does.
    request_.reset(new MultiColumnPropertyBag(bag_));
    strategy_.reset(MultiColumnStrategy::CreateStrategy(request_.get()));
    // An ASSERT cannot be used in a function that returns a string, so the check is followed by a
    // return by hand.
    EXPECT_TRUE(strategy_);
    if (!strategy_) return std::string();
    strategy_->FillView(db_, &rows_, &stats_);
    return strategy_->BuildQuery();
  }

  nsCOMPtr<nsIWritablePropertyBag2> bag_;
  std::unique_ptr<MultiColumnPropertyBag> request_;
  std::unique_ptr<MultiColumnStrategy> strategy_;
  // Parallel tables: the same index in each describes the same grid row. Keywords {100, 101, 200}
  // with ad groups {10, 10, 20} put keyword 200 in ad group 20.
  RowTables rows_;
  // Holds the requests of the latest fill alone; those of an earlier fill do not stay.
  StatsRequestMap stats_;
};

}  // namespace grid_test

#endif  // VIEWS_TESTS_GRID_TEST_SUPPORT_H_
