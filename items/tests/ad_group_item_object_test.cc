// The scriptable ad group on real account files: the bid rules, decided by
// the ad group's own bids and else by its campaign, the status, the
// clipboard rule, deletability and the child lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "items/tests/item_object_fixture.h"

namespace {

using item_objects::ItemObjectTest;
using item_objects::TakeIds;

// Each test starts with one campaign of either bidding kind, CPC from InsertCampaign(0) and CPM
// from InsertCampaign(1), so that an ad group can be placed under the kind a case needs.
class AdGroupObjectTest : public ItemObjectTest {
 protected:
  void SetUp() override {
    ItemObjectTest::SetUp();
    cpc_campaign_ = InsertCampaign(0);
    cpm_campaign_ = InsertCampaign(1);
  }

  // Reaches the fields and the field mask behind the scriptable object. The cast is unchecked, so
  // pass ad groups only, not any other item.
  static RyxAdGroupItem* Raw(WIRyxDbItem* object) {
    return static_cast<RyxAdGroupItem*>(object->GetRawItem());
  }

  int32_t cpc_campaign_ = -1;
  int32_t cpm_campaign_ = -1;
};

// kNoCampaign becomes the local campaign id -1 and kMissingCampaign becomes 999, an id without a
// row. For a non-zero bid the setters answer the first with NS_ERROR_UNEXPECTED and the second
// with NS_ERROR_FAILURE.
enum Parent { kCpcCampaign, kCpmCampaign, kNoCampaign, kMissingCampaign };

// A bid of the wrong kind is dropped with NS_OK, so a caller learns of it only by reading the bid
// back. Errors are kept for a non-zero bid whose kind cannot be decided.
TEST_F(AdGroupObjectTest, BidsFollowTheAdGroupsKind) {
  struct Case {
    const char* what;
    Parent parent;
    int64_t own_cpc, own_cpm;  // the bids it has before the call
    std::function<nsresult(WIRyxAdGroupItem*)> call;
    nsresult result;
    int64_t cpc, content_cpc, cpm;
    FieldMask mask;
  };
  using A = WIRyxAdGroupItem;
  // For example, an ad group with a CPC bid of 300000 under the CPM campaign refuses
  // SetMaxCpm(500000): the result is NS_OK, the CPC bid stays 300000, and the CPM bid and the mask
  // stay 0. The mask values are 0x2 for the CPC bid, 0x4 for the CPM bid and 0x10 for the content
  // bid. A zero bid is taken without a campaign and still sets its bit.
  const Case cases[] = {
      {"CPC bid under a CPC campaign", kCpcCampaign, 0, 0,
       [](A* a) { return a->SetMaxCpc(100000); }, NS_OK, 100000, 0, 0, 0x2},
      {"content bid under a CPC campaign", kCpcCampaign, 0, 0,
       [](A* a) { return a->SetMaxContentCpc(80000); }, NS_OK, 0, 80000, 0, 0x10},
      {"CPM bid under a CPC campaign kept", kCpcCampaign, 0, 0,
       [](A* a) { return a->SetMaxCpm(500000); }, NS_OK, 0, 0, 0, 0},
      {"CPM bid under a CPM campaign", kCpmCampaign, 0, 0,
       [](A* a) { return a->SetMaxCpm(500000); }, NS_OK, 0, 0, 500000, 0x4},
      {"CPC bid under a CPM campaign kept", kCpmCampaign, 0, 0,
       [](A* a) { return a->SetMaxCpc(100000); }, NS_OK, 0, 0, 0, 0},
      {"content bid under a CPM campaign kept", kCpmCampaign, 0, 0,
       [](A* a) { return a->SetMaxContentCpc(100000); }, NS_OK, 0, 0, 0, 0},
      {"own CPC bid decides before a CPM campaign", kCpmCampaign, 300000, 0,
       [](A* a) { return a->SetMaxCpc(100000); }, NS_OK, 100000, 0, 0, 0x2},
      {"own CPC bid refuses a CPM bid", kCpmCampaign, 300000, 0,
       [](A* a) { return a->SetMaxCpm(500000); }, NS_OK, 300000, 0, 0, 0},
      {"own CPM bid decides before a CPC campaign", kCpcCampaign, 0, 700000,
       [](A* a) { return a->SetMaxCpm(500000); }, NS_OK, 0, 0, 500000, 0x4},
      {"own CPM bid refuses a CPC bid", kCpcCampaign, 0, 700000,
       [](A* a) { return a->SetMaxCpc(100000); }, NS_OK, 0, 0, 700000, 0},
      {"zero CPC bid without a campaign", kNoCampaign, 0, 700000,
       [](A* a) { return a->SetMaxCpc(0); }, NS_OK, 0, 0, 700000, 0x2},
      {"zero CPM bid without a campaign", kNoCampaign, 300000, 0,
       [](A* a) { return a->SetMaxCpm(0); }, NS_OK, 300000, 0, 0, 0x4},
      {"non-zero bid without a campaign", kNoCampaign, 0, 0,
       [](A* a) { return a->SetMaxCpc(100000); }, NS_ERROR_UNEXPECTED, 0, 0, 0, 0},
      {"non-zero CPM bid without a campaign", kNoCampaign, 0, 0,
       [](A* a) { return a->SetMaxCpm(100000); }, NS_ERROR_UNEXPECTED, 0, 0, 0, 0},
      {"non-zero bid under a campaign without a row", kMissingCampaign, 0, 0,
       [](A* a) { return a->SetMaxContentCpc(100000); }, NS_ERROR_FAILURE, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each case, so no bid or mask bit carries over.
    nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup();
    RyxAdGroupItem* raw = Raw(ad_group);
    raw->set_local_campaign_id(c.parent == kCpcCampaign   ? cpc_campaign_
                               : c.parent == kCpmCampaign ? cpm_campaign_
                               : c.parent == kNoCampaign  ? -1
                                                          : 999);
    raw->set_max_cpc(c.own_cpc);
    raw->set_max_cpm(c.own_cpm);
    // Cleared after the raw setters, so the mask compared below holds only what the tested call
    // set.
    raw->set_field_mask(0);
    EXPECT_EQ(c.result, c.call(ad_group));
    EXPECT_EQ(c.cpc, raw->max_cpc());
    EXPECT_EQ(c.content_cpc, raw->max_content_cpc());
    EXPECT_EQ(c.cpm, raw->max_cpm());
    EXPECT_EQ(c.mask, raw->field_mask());
  }
}

// The campaign's kind lets the first bid in, and that bid then fixes the ad group's own kind.
// After the CPM bid of 500000 the CPC bid of 100000 is dropped with NS_OK and reads back as 0.
TEST_F(AdGroupObjectTest, ACpmAdGroupWithoutBidsTakesACpmBidThenKeepsItsKind) {
  nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup(InsertAdGroup(cpm_campaign_, "sites"));
  ASSERT_EQ(NS_OK, ad_group->SetMaxCpm(500000));
  ASSERT_EQ(NS_OK, ad_group->SetMaxCpc(100000));
  int64_t bid = -1;
  ASSERT_EQ(NS_OK, ad_group->GetMaxCpm(&bid));
  EXPECT_EQ(500000, bid);
  ASSERT_EQ(NS_OK, ad_group->GetMaxCpc(&bid));
  EXPECT_EQ(0, bid);
  EXPECT_EQ(RyxAdGroupItem::kMaxCpmBit, Raw(ad_group)->field_mask());

  bool cpm = false;
  ASSERT_EQ(NS_OK, ad_group->IsCpm(&cpm));
  EXPECT_TRUE(cpm);
  // A content bid alone never decides: the campaign still does.
  nsCOMPtr<WRyxAdGroupItem> content_only = AdGroup();
  Raw(content_only)->set_local_campaign_id(cpm_campaign_);
  Raw(content_only)->set_max_content_cpc(40000);
  // Reset, or the true left by the first IsCpm would hide a call that writes nothing.
  cpm = false;
  ASSERT_EQ(NS_OK, content_only->IsCpm(&cpm));
  EXPECT_TRUE(cpm);
}

// Setting a parent leaves no bit in the field mask, so the mask alone does not tell that the
// campaign is new. Change still stores a move here, not an edit in place.
TEST_F(AdGroupObjectTest, NameAndParentsAreStoredAndANewParentIsAMove) {
  int32_t id = InsertAdGroup(cpc_campaign_, "old name", NORMAL, 100000);
  nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup(id);
  ASSERT_EQ(NS_OK, ad_group->SetCampaignId(-4));
  ASSERT_EQ(NS_OK, ad_group->SetLocalCampaignId(cpm_campaign_));
  EXPECT_EQ(0u, Raw(ad_group)->field_mask());
  ASSERT_EQ(NS_OK, ad_group->SetName(u"new \u00e9"));
  EXPECT_EQ(RyxAdGroupItem::kNameBit, Raw(ad_group)->field_mask());
  int32_t read = 0;
  ASSERT_EQ(NS_OK, ad_group->GetLocalCampaignId(&read));
  EXPECT_EQ(cpm_campaign_, read);
  ASSERT_EQ(NS_OK, ad_group->GetCampaignId(&read));
  EXPECT_EQ(-4, read);
  int32_t moved = -2;
  ASSERT_EQ(NS_OK, ad_group->Change(&moved));
  ASSERT_GT(moved, 0);
  EXPECT_NE(id, moved);
  // The move leaves two rows: the old one stays, marked as the source, and a new one carries the
  // edited name and the new campaign.
  EXPECT_EQ(MOVED_FROM_EDITED,
            Int("select state from adgroups where localid = " + std::to_string(id) + ";"));
  EXPECT_EQ(MOVED_TO_IS_EDIT,
            Int("select state from adgroups where localid = " + std::to_string(moved) + ";"));
  // U+00E9 is stored as UTF-8, the two bytes C3 and A9.
  EXPECT_EQ("new \xC3\xA9",
            Text("select name from adgroups where localid = " + std::to_string(moved) + ";"));
  EXPECT_EQ(
      cpm_campaign_,
      Int("select localCampaignId from adgroups where localid = " + std::to_string(moved) + ";"));
}

TEST_F(AdGroupObjectTest, StatusInAndOut) {
  int32_t id = InsertAdGroup(cpc_campaign_, "status");
  // Nothing is stored in this loop, so each object loads the same row, whose status is 0. Setting
  // 0 again still marks the field.
  for (int16_t status : {0, 1, 2}) {
    nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup(id);
    ASSERT_EQ(NS_OK, ad_group->SetStatus(status));
    int16_t read = -1;
    ASSERT_EQ(NS_OK, ad_group->GetStatus(&read));
    EXPECT_EQ(status, read);
    EXPECT_EQ(RyxAdGroupItem::kStatusBit, Raw(ad_group)->field_mask());
  }
  for (int16_t status : {-1, 3, 50}) {
    nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup(id);
    EXPECT_EQ(NS_ERROR_INVALID_ARG, ad_group->SetStatus(status));
    EXPECT_EQ(0, Raw(ad_group)->status());
    EXPECT_EQ(0u, Raw(ad_group)->field_mask());
  }
  // Rows written by SQL with values outside the range, 65536 included,
  // which a narrowing to 16 bits would read as Enabled.
  for (int64_t stored : {3, -1, 65536}) {
    SCOPED_TRACE(stored);
    Exec("update adgroups set status = " + std::to_string(stored) + ";");
    nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup(id);
    // No status has this value, so an error path that writes the output shows.
    int16_t read = 77;
    EXPECT_EQ(NS_ERROR_INVALID_ARG, ad_group->GetStatus(&read));
    EXPECT_EQ(77, read);
  }
}

// ClipboardMutate makes the object a new item: its ad_group_id becomes -1, and a deleted status
// turns into enabled with the status bit 0x8 set. Paused and enabled stay as they are, with no bit
// set.
TEST_F(AdGroupObjectTest, ClipboardMutateAndDeletable) {
  struct Case {
    int32_t status;
    int32_t want_status;
    FieldMask want_mask;
    bool deletable;
  } cases[] = {
      {RyxAdGroupItem::kStatusDeleted, RyxAdGroupItem::kStatusEnabled, 0x8, false},
      {RyxAdGroupItem::kStatusPaused, RyxAdGroupItem::kStatusPaused, 0, true},
      {RyxAdGroupItem::kStatusEnabled, RyxAdGroupItem::kStatusEnabled, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    nsCOMPtr<WRyxAdGroupItem> ad_group =
        AdGroup(InsertAdGroup(cpc_campaign_, "copy", NORMAL, 1, 0, c.status));
    bool deletable = !c.deletable;
    // Asked before ClipboardMutate, which turns the deleted status into enabled and would leave no
    // deleted ad group to ask.
    ASSERT_EQ(NS_OK, ad_group->GetDeletable(&deletable));
    EXPECT_EQ(c.deletable, deletable);
    ASSERT_EQ(NS_OK, ad_group->ClipboardMutate());
    EXPECT_EQ(-1, Raw(ad_group)->ad_group_id());
    EXPECT_EQ(c.want_status, Raw(ad_group)->status());
    EXPECT_EQ(c.want_mask, Raw(ad_group)->field_mask());
  }
}

// The keyword list leaves out the DELETED row and keeps the NEW one; the creative list leaves out
// the EDITED base. Disabled creatives appear only when the flag is true, while paused ones appear
// with either value: {c1, c3} against {c1, c2, c3}.
TEST_F(AdGroupObjectTest, ChildListsHoldTheCurrentRowsInOrder) {
  int32_t id = InsertAdGroup(cpc_campaign_, "parent");
  int32_t k1 = InsertKeyword(id, "red shoes");
  InsertKeyword(id, "old shoes", DELETED);
  int32_t k2 = InsertKeyword(id, "blue shoes", NEW);
  int32_t w1 = InsertWebsite(id, "news.example");
  int32_t c1 = InsertCreative(id, "Shoes");
  int32_t c2 = InsertCreative(id, "Gone shoes", NORMAL, RyxCreativeItem::STATUS_DISABLED);
  int32_t c3 = InsertCreative(id, "Paused shoes", NORMAL, RyxCreativeItem::STATUS_PAUSED);
  InsertCreative(id, "Edited base", EDITED);
  nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup(id);

  // The lists keep the order the store's statements give; as sets they
  // hold the current rows.
  auto sorted = [](std::vector<int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  std::vector<int32_t> store_order;
  uint32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(NS_OK, ad_group->GetKeywordLocalIds(&count, &ids));
  std::vector<int32_t> got = TakeIds(count, ids);
  statements()->GetContainedIdsKeyword(id, &store_order, false);
  EXPECT_EQ(store_order, got);
  EXPECT_EQ((std::vector<int32_t>{k1, k2}), sorted(got));
  ASSERT_EQ(NS_OK, ad_group->GetWebsiteLocalIds(&count, &ids));
  EXPECT_EQ((std::vector<int32_t>{w1}), TakeIds(count, ids));
  ASSERT_EQ(NS_OK, ad_group->GetCreativeLocalIds(false, &count, &ids));
  got = TakeIds(count, ids);
  statements()->GetContainedIdsCreative(id, &store_order, false, false);
  EXPECT_EQ(store_order, got);
  EXPECT_EQ((std::vector<int32_t>{c1, c3}), sorted(got));
  ASSERT_EQ(NS_OK, ad_group->GetCreativeLocalIds(true, &count, &ids));
  got = TakeIds(count, ids);
  statements()->GetContainedIdsCreative(id, &store_order, false, true);
  EXPECT_EQ(store_order, got);
  EXPECT_EQ((std::vector<int32_t>{c1, c2, c3}), sorted(got));

  // Makes the next nsMemory allocation fail. The stale count of 5 and the old pointer in ids show
  // that the failure clears both outputs.
  nsMemory::FailNthAllocationForTesting(1);
  count = 5;
  EXPECT_EQ(NS_ERROR_OUT_OF_MEMORY, ad_group->GetKeywordLocalIds(&count, &ids));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, ids);

  nsCOMPtr<WRyxAdGroupItem> empty = AdGroup(InsertAdGroup(cpc_campaign_, "empty"));
  count = 5;
  ASSERT_EQ(NS_OK, empty->GetWebsiteLocalIds(&count, &ids));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, ids);
  EXPECT_EQ(NS_ERROR_NULL_POINTER, empty->GetCreativeLocalIds(true, &count, nullptr));
}

// The warning is for a NEW or PROPOSED_NEW ad group that has children. An ordinary one with a
// keyword gives none, nor does a new one without children.
TEST_F(AdGroupObjectTest, WarnBeforeDeletingLocalCreationsWithChildren) {
  int32_t plain = InsertAdGroup(cpc_campaign_, "plain");
  InsertKeyword(plain, "shoes");
  int32_t created = InsertAdGroup(cpc_campaign_, "created", NEW);
  InsertCreative(created, "New ad", NEW);
  int32_t proposed = InsertAdGroup(cpc_campaign_, "proposed", PROPOSED_NEW);
  InsertKeyword(proposed, "boots", PROPOSED_NEW);
  int32_t created_empty = InsertAdGroup(cpc_campaign_, "empty", NEW);
  struct Case {
    int32_t id;
    bool warn;
  } cases[] = {
      {plain, false}, {created, true}, {proposed, true}, {created_empty, false}, {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The id -1 picks an object made without an id, for which the warning is expected as well.
    nsCOMPtr<WRyxAdGroupItem> ad_group = c.id == -1 ? AdGroup() : AdGroup(c.id);
    bool warn = !c.warn;
    ASSERT_EQ(NS_OK, ad_group->GetWarnBeforeDeletion(&warn));
    EXPECT_EQ(c.warn, warn);
  }
}

}  // namespace
