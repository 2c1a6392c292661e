// The scriptable creative on real account files: its setters and their
// bits, the status it refuses given or stored, the clipboard rule and
// deletability.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "items/tests/item_object_fixture.h"

namespace {

using item_objects::ItemObjectTest;

// Each test works on one stored creative. SetUp inserts a campaign, an ad group in it and a
// creative in that group, keeping the last two local ids. A test then makes a scriptable object
// for the row, calls it as script would, and looks through Raw at the native item behind it, where
// the stored UTF-8 text and the field mask can be seen.
class CreativeObjectTest : public ItemObjectTest {
 protected:
  void SetUp() override {
    ItemObjectTest::SetUp();
    ad_group_ = InsertAdGroup(InsertCampaign(0), "shoes", NORMAL, 100000);
    creative_ = InsertCreative(ad_group_, "Red shoes");
  }

  // The cast is unchecked, so the object must be a creative's. The item goes away with its object,
  // so the pointer may be used only while a reference to the object is held.
  static RyxCreativeItem* Raw(WIRyxDbItem* object) {
    return static_cast<RyxCreativeItem*>(object->GetRawItem());
  }

  int32_t ad_group_ = -1;
  int32_t creative_ = -1;
};

TEST_F(CreativeObjectTest, SettersStoreAndMarkTheirFields) {
  using C = WIRyxCreativeItem;
  using R = const RyxCreativeItem&;
  // The field reader turns its value into a string so that one table covers texts, numbers and
  // flags. The mask is compared as a whole, so a stray extra bit fails as well as a missing one.
  struct Case {
    const char* what;
    std::function<nsresult(C*)> call;
    nsresult result;
    std::function<std::string(R)> field;
    std::string value;
    FieldMask mask;
  };
  // The first row's lambda captures this string by reference, so it has to outlive the table.
  const std::u16string long_headline(300, u'x');
  // A refused setter must leave value and mask alone: status 3 and -1 expect the stored 0 and no
  // bit. The ad group's id is known only at run time, so its two refused rows test for a positive
  // id instead, and true prints as "1".
  const Case cases[] = {
      {"headline of any length", [&](C* c) { return c->SetHeadline(long_headline); }, NS_OK,
       [](R r) { return r.headline(); }, std::string(300, 'x'), 0x1},
      {"description 1", [](C* c) { return c->SetDescription1(u"Soft \u00e9"); }, NS_OK,
       [](R r) { return r.description1(); }, "Soft \xC3\xA9", 0x2},
      {"description 2", [](C* c) { return c->SetDescription2(u""); }, NS_OK,
       [](R r) { return r.description2(); }, "", 0x4},
      {"display URL", [](C* c) { return c->SetDisplayUrl(u"boots.example"); }, NS_OK,
       [](R r) { return r.display_url(); }, "boots.example", 0x8},
      {"destination URL", [](C* c) { return c->SetDestinationUrl(u"http://boots.example/"); },
       NS_OK, [](R r) { return r.destination_url(); }, "http://boots.example/", 0x10},
      {"exemption request", [](C* c) { return c->SetExemptionRequest(u"trademark"); }, NS_OK,
       [](R r) { return r.exemption_request(); }, "trademark", 0x40},
      {"paused", [](C* c) { return c->SetStatus(2); }, NS_OK,
       [](R r) { return std::to_string(r.status()); }, "2", 0x20},
      {"status 3 refused", [](C* c) { return c->SetStatus(3); }, NS_ERROR_INVALID_ARG,
       [](R r) { return std::to_string(r.status()); }, "0", 0},
      {"status -1 refused", [](C* c) { return c->SetStatus(-1); }, NS_ERROR_INVALID_ARG,
       [](R r) { return std::to_string(r.status()); }, "0", 0},
      {"disapproved has no bit", [](C* c) { return c->SetDisapproved(true); }, NS_OK,
       [](R r) { return std::to_string(r.disapproved()); }, "1", 0},
      {"ad group has no bit", [](C* c) { return c->SetLocalAdGroupId(42); }, NS_OK,
       [](R r) { return std::to_string(r.local_ad_group_id()); }, "42", 0},
      {"ad group 0 refused", [](C* c) { return c->SetLocalAdGroupId(0); }, NS_ERROR_INVALID_ARG,
       [](R r) { return std::to_string(r.local_ad_group_id() > 0); }, "1", 0},
      {"ad group -1 refused", [](C* c) { return c->SetLocalAdGroupId(-1); }, NS_ERROR_INVALID_ARG,
       [](R r) { return std::to_string(r.local_ad_group_id() > 0); }, "1", 0},
      {"service ad group has no bit", [](C* c) { return c->SetAdGroupId(-9); }, NS_OK,
       [](R r) { return std::to_string(r.ad_group_id()); }, "-9", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh object for each row keeps the mask down to this one call. On a shared object the
    // headline's 0x1 would still be there after description 1 and give 0x3 instead of 0x2.
    nsCOMPtr<WRyxCreativeItem> creative = Creative(creative_);
    EXPECT_EQ(c.result, c.call(creative));
    EXPECT_EQ(c.value, c.field(*Raw(creative)));
    EXPECT_EQ(c.mask, Raw(creative)->field_mask());
  }
}

TEST_F(CreativeObjectTest, StoredStatusOutsideItsRangeIsRefused) {
  // 3 and -1 lie just outside the accepted statuses. 65536 has zeros in its low 16 bits, so a
  // check made after narrowing to int16_t would take it for status 0.
  for (int64_t stored : {3, -1, 65536}) {
    SCOPED_TRACE(stored);
    Exec("update creatives set deleted = " + std::to_string(stored) + ";");
    nsCOMPtr<WRyxCreativeItem> creative = Creative(creative_);
    // 55 is no status, so finding it afterwards proves that a refused read leaves the output
    // untouched.
    int16_t read = 55;
    EXPECT_EQ(NS_ERROR_INVALID_ARG, creative->GetStatus(&read));
    EXPECT_EQ(55, read);
  }
  // The top of the range is read normally, which shows that the refusals above come from the value
  // and not from the column or the row.
  Exec("update creatives set deleted = 2;");
  nsCOMPtr<WRyxCreativeItem> creative = Creative(creative_);
  int16_t read = 55;
  ASSERT_EQ(NS_OK, creative->GetStatus(&read));
  EXPECT_EQ(RyxCreativeItem::STATUS_PAUSED, read);
}

TEST_F(CreativeObjectTest, ClipboardMutateAndDeletable) {
  struct Case {
    int32_t status;
    bool deletable;
  } cases[] = {{RyxCreativeItem::STATUS_PAUSED, true},
               {RyxCreativeItem::STATUS_DISABLED, false},
               {RyxCreativeItem::STATUS_ENABLED, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    Exec("update creatives set deleted = " + std::to_string(c.status) + ", disapproved = 1;");
    nsCOMPtr<WRyxCreativeItem> creative = Creative(creative_);
    // Starting from the opposite answer means the call must really write its result.
    bool deletable = !c.deletable;
    ASSERT_EQ(NS_OK, creative->GetDeletable(&deletable));
    EXPECT_EQ(c.deletable, deletable);
    // Confirms that the flag was loaded from the row. Otherwise the check that it is cleared could
    // pass with nothing to clear.
    ASSERT_TRUE(Raw(creative)->disapproved());
    ASSERT_EQ(NS_OK, creative->ClipboardMutate());
    EXPECT_EQ(-1, Raw(creative)->creative_id());
    EXPECT_EQ(RyxCreativeItem::STATUS_ENABLED, Raw(creative)->status());
    EXPECT_FALSE(Raw(creative)->disapproved());
    EXPECT_EQ("Red shoes", Raw(creative)->headline());
    EXPECT_EQ(ad_group_, Raw(creative)->local_ad_group_id());
    // The status bit is expected even in the last case, where the status was already enabled: the
    // reset marks the field whatever it held. Clearing the id and the disapproval marks nothing.
    EXPECT_EQ(RyxCreativeItem::kStatusField, Raw(creative)->field_mask());
  }
}

}  // namespace
