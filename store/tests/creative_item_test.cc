// Creatives in memory: the creative service's message, field comparison and
// transfer, proposals, the in-place rule, the upload report line types and
// the local validation conditions.
#include "crsH.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interfaces/WIRyxRegExpHolder.h"
#include "interfaces/default_regexp.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/base/local_validation.h"
#include "store/items/ryx_creative_item.h"

namespace {

// Builds the valid creative that the tests start from. It leaves the status, the disapproval flag
// and the exemption request at their defaults, so a test that needs one of them has to set it.
RyxCreativeItem MakeCreative() {
  RyxCreativeItem creative;
  creative.set_creative_id(17);
  creative.set_ad_group_id(200);
  creative.set_local_ad_group_id(3);
  creative.set_headline("Red shoes");
  creative.set_description1("Soft leather");
  creative.set_description2("Free delivery");
  creative.set_display_url("shop.example");
  creative.set_destination_url("http://shop.example/red");
  // The setters above mark their fields in the mask, so it is cleared last. A test can then expect
  // the mask to hold only the bits of its own edit.
  creative.set_field_mask(0);
  return creative;
}

TEST(CreativeToSoapTest, SendsEveryFieldAndFreesWhatItMade) {
  RyxCreativeItem creative = MakeCreative();
  creative.set_status(RyxCreativeItem::STATUS_PAUSED);
  creative.set_disapproved(true);
  // The mask of 0 does not hold anything back: every text set above is still expected in the
  // message.
  crs::ns1__Creative* message = creative.ToSoapCreative(0);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(message->id, 17);
  EXPECT_EQ(message->adGroupId, 200);
  // These four members are pointers, so the test has to stop here on a null one before the lines
  // below read through them. The two URLs are plain values and need no such check.
  ASSERT_TRUE(message->status && message->headline && message->description1 &&
              message->description2);
  EXPECT_EQ(*message->status, crs::ns1__AdStatus__Paused);
  EXPECT_TRUE(message->disapproved);
  EXPECT_EQ(*message->headline, "Red shoes");
  EXPECT_EQ(*message->description1, "Soft leather");
  EXPECT_EQ(*message->description2, "Free delivery");
  EXPECT_EQ(message->displayUrl, "shop.example");
  EXPECT_EQ(message->destinationUrl, "http://shop.example/red");
  // No request was set on the creative, and an empty one is expected as a null pointer, not as a
  // pointer to an empty string.
  EXPECT_EQ(message->exemptionRequest, nullptr);
  EXPECT_EQ(message->image, nullptr);
  RyxCreativeItem::DeleteSoapCreative(message);

  creative.set_exemption_request("please");
  message = creative.ToSoapCreative(kAllFieldsMask);
  ASSERT_NE(message->exemptionRequest, nullptr);
  EXPECT_EQ(*message->exemptionRequest, "please");
  RyxCreativeItem::DeleteSoapCreative(message);
  // Deleting a null message has to be harmless.
  RyxCreativeItem::DeleteSoapCreative(nullptr);
}

TEST(CreativeFieldsTest, DifferenceTransferAndProposals) {
  // One row is one edit and the bits it should cause. The same bits are expected twice: in the
  // mask the setter leaves behind, and in the mask computed against an untouched creative. The
  // disapproval row expects 0 in both, because that flag has no bit, yet HasSameFields must still
  // notice it.
  struct Case {
    void (*edit)(RyxCreativeItem*);
    FieldMask bits;
  } cases[] = {
      {[](RyxCreativeItem* c) { c->set_headline("x"); }, 0x1},
      {[](RyxCreativeItem* c) { c->set_description1("x"); }, 0x2},
      {[](RyxCreativeItem* c) { c->set_description2("x"); }, 0x4},
      {[](RyxCreativeItem* c) { c->set_display_url("x"); }, 0x8},
      {[](RyxCreativeItem* c) { c->set_destination_url("x"); }, 0x10},
      {[](RyxCreativeItem* c) { c->set_status(2); }, 0x20},
      {[](RyxCreativeItem* c) { c->set_exemption_request("x"); }, 0x40},
      {[](RyxCreativeItem* c) { c->set_disapproved(true); }, 0},
  };
  RyxCreativeItem base = MakeCreative();
  for (const Case& c : cases) {
    // Each row needs a fresh creative, since bits left by an earlier edit would add up in the
    // mask.
    RyxCreativeItem edited = MakeCreative();
    c.edit(&edited);
    EXPECT_EQ(edited.field_mask(), c.bits);
    EXPECT_EQ(edited.DifferingFieldsMask(&base), c.bits);
    EXPECT_FALSE(edited.HasSameFields(&base));
  }

  RyxCreativeItem source = MakeCreative();
  source.set_headline("New");
  source.set_status(RyxCreativeItem::STATUS_PAUSED);
  source.set_disapproved(true);
  // The request has a bit of its own, 0x40, and the transfer below asks for all fields, but the
  // target must still end up without it.
  source.set_exemption_request("never copied");
  RyxCreativeItem target = MakeCreative();
  target.TransferFields(&source, kAllFieldsMask);
  EXPECT_EQ(target.headline(), "New");
  EXPECT_EQ(target.status(), RyxCreativeItem::STATUS_PAUSED);
  EXPECT_TRUE(target.disapproved());
  EXPECT_EQ(target.exemption_request(), "");

  // A proposal with the same texts takes the stored disapproval, so that it
  // does not look different; one with other texts keeps its own.
  RyxCreativeItem stored = MakeCreative();
  stored.set_disapproved(true);
  RyxCreativeItem same = MakeCreative();
  // The stored creative is the receiver and the proposal is the argument that gets changed.
  // Swapping the two would alter the stored item.
  stored.NormalizeProposedEdit(&same);
  EXPECT_TRUE(same.disapproved());
  EXPECT_TRUE(same.HasSameFields(&stored));
  RyxCreativeItem other = MakeCreative();
  other.set_headline("Other");
  stored.NormalizeProposedEdit(&other);
  EXPECT_FALSE(other.disapproved());
}

TEST(CreativeLineTypeTest, OnlyAStatusChangeIsUpdatedInPlace) {
  RyxCreativeItem base = MakeCreative();
  // The line expectation depends on the state and, for IS_EDIT, on the difference from the base: a
  // status of 2 gives 404, a status of 1 gives 402 like a deletion, and a text change gives 401.
  // An edit without a base falls back to 401. The in_place column follows the edit alone, so the
  // rows without one expect true even for DELETED.
  struct Case {
    State state;
    void (*edit)(RyxCreativeItem*);
    bool with_base;
    int line;
    bool in_place;
  } cases[] = {
      {NEW, nullptr, false, 400, true},
      {MOVED_TO_IS_EDIT, nullptr, false, 400, true},
      {MOVED_FROM, nullptr, false, 402, true},
      {DELETED, nullptr, false, 402, true},
      {NORMAL, nullptr, false, 0, true},
      {IS_EDIT, nullptr, false, 401, true},
      {IS_EDIT, [](RyxCreativeItem* c) { c->set_status(2); }, true, 404, true},
      {IS_EDIT, [](RyxCreativeItem* c) { c->set_status(1); }, true, 402, true},
      {IS_EDIT, [](RyxCreativeItem* c) { c->set_headline("New"); }, true, 401, false},
      {IS_EDIT, [](RyxCreativeItem* c) { c->set_ad_group_id(9); }, true, 401, false},
  };
  for (const Case& c : cases) {
    RyxCreativeItem creative = MakeCreative();
    // A null edit stands for an unchanged creative and must not be called.
    if (c.edit) c.edit(&creative);
    creative.set_state(c.state);
    // Only the report line depends on whether a base is given. The in-place check below always
    // compares with the same base.
    EXPECT_EQ(creative.GetUploadReportLineType(c.with_base ? &base : nullptr), c.line);
    EXPECT_EQ(base.CanUpdateInPlace(&creative), c.in_place) << c.line;
  }
  // Resuming needs a base that is already paused, which the table cannot express. The edited
  // creative keeps its default status, and this difference gives 403.
  RyxCreativeItem paused_base = MakeCreative();
  paused_base.set_status(RyxCreativeItem::STATUS_PAUSED);
  RyxCreativeItem enabled = MakeCreative();
  enabled.set_state(IS_EDIT);
  EXPECT_EQ(enabled.GetUploadReportLineType(&paused_base), 403);
  // The state stays IS_EDIT through both checks, so it is the disabled status alone that turns the
  // edit into a disguised delete.
  EXPECT_FALSE(enabled.IsDisguisedDelete());
  enabled.set_status(RyxCreativeItem::STATUS_DISABLED);
  EXPECT_TRUE(enabled.IsDisguisedDelete());
}

class RegExpApplication : public WIRyxRegExpHolder {
  NS_DECL_ISUPPORTS
 public:
  RegExpApplication() : regexp_(new DefaultRegExp()) {}
  NS_IMETHOD GetRegExp(WIRyxRegExp** result) override {
    // A null out pointer is refused before anything is written. Otherwise the caller receives its
    // own counted reference, added before the return, and has to release it.
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = regexp_.get();
    (*result)->AddRef();
    return NS_OK;
  }

 private:
  // The destructor is private so that outside code cannot delete the object or put it on the
  // stack; its life ends with the last reference.
  ~RegExpApplication() override = default;
  nsCOMPtr<WIRyxRegExp> regexp_;
};

NS_IMPL_QUERY_INTERFACE(RegExpApplication, WIRyxRegExpHolder)

TEST(CreativeValidationTest, OneCodePerTextAndTheUrlChecks) {
  nsCOMPtr<WIRyxRegExpHolder> application = new RegExpApplication();
  // The URL checks get their regular expressions through the application service, so it has to be
  // registered before any creative is validated.
  ASSERT_EQ(ServiceManager::RegisterInstance(RYX_APPLICATION_CONTRACTID, application.get()), NS_OK);
  UrlValidator validator;
  // The whole code list is compared, so an extra code fails a row too. A headline of 25 characters
  // passes and one of 26 gives 4001, but the 49 characters that open with {keyword: give 4026
  // alone. A display URL of 36 letters reports just its length, 4010, and not also 4012 for its
  // form. The same holds for the destination of 1025 characters, which gives 4016 without 4018.
  struct Case {
    void (*edit)(RyxCreativeItem*);
    std::vector<int> codes;
  } cases[] = {
      {[](RyxCreativeItem*) {}, {}},
      {[](RyxCreativeItem* c) { c->set_headline(std::string(25, 'h')); }, {}},
      {[](RyxCreativeItem* c) { c->set_headline(std::string(26, 'h')); }, {4001}},
      {[](RyxCreativeItem* c) { c->set_headline("{keyword:" + std::string(40, 'h')); }, {4026}},
      {[](RyxCreativeItem* c) { c->set_headline(""); }, {4000}},
      {[](RyxCreativeItem* c) { c->set_description1(std::string(36, 'd')); }, {4004}},
      {[](RyxCreativeItem* c) { c->set_description2(""); }, {4006}},
      {[](RyxCreativeItem* c) { c->set_display_url(std::string(36, 'u')); }, {4010}},
      {[](RyxCreativeItem* c) { c->set_display_url("http://shop.example"); }, {4011}},
      {[](RyxCreativeItem* c) { c->set_display_url("not a url"); }, {4012}},
      {[](RyxCreativeItem* c) { c->set_display_url("{keyword:x"); }, {4032}},
      {[](RyxCreativeItem* c) { c->set_destination_url(""); }, {4015}},
      {[](RyxCreativeItem* c) { c->set_destination_url(std::string(1025, 'x')); }, {4016}},
      {[](RyxCreativeItem* c) { c->set_destination_url("no url"); }, {4018}},
  };
  for (const Case& c : cases) {
    RyxCreativeItem creative = MakeCreative();
    c.edit(&creative);
    EXPECT_EQ(creative.ComputeValidationCodes(validator), c.codes) << creative.headline();
  }
  // The registration outlives this test unless it is removed, and later tests in the same program
  // would find it.
  ServiceManager::UnregisterService(RYX_APPLICATION_CONTRACTID);
}

}  // namespace
