// Keywords and websites in memory: conversion from and to the services'
// generated message classes, field comparison and transfer, the upload
// report line types and the local validation conditions.
#include "critsH.h"
#include "csH.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "interfaces/WIRyxRegExpHolder.h"
#include "interfaces/default_regexp.h"
#include "interfaces/ryx_iids.h"
#include "platform/nsServiceManagerUtils.h"
#include "store/base/local_validation.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"
#include "store/items/upload_report.h"

namespace {

// The two services' messages of one criterion, with every optional member
// owned by the test.
template <class Keyword>
struct OwnedKeyword {
  // The message holds only pointers to these members, so this object has to outlive each use of
  // the message. A copy of it would still point into the original.
  LONG64 max_cpc = 700000;
  LONG64 min_cpc = 50000;
  std::string text = "red shoes";
  std::string type_text = "Keyword";
  std::string destination = "http://shop.example/red";
  std::string exemption = "please";
  bool negative = false;
  bool paused = true;
  Keyword message;

  // The two services have separate enum types for the same values. The constructor therefore takes
  // whatever enums it is given and stores them in members typed after the message.
  template <class KeywordType, class Status>
  OwnedKeyword(KeywordType type, Status status) : type_(type), status_(status) {
    // This id does not fit in a signed 32-bit integer, so a conversion that narrows it would show
    // up in the checks.
    message.id = 3000000001LL;
    message.adGroupId = 21;
    message.criterionType = &type_text;
    message.destinationUrl = &destination;
    message.exemptionRequest = &exemption;
    message.negative = &negative;
    message.paused = &paused;
    message.status = &status_;
    message.maxCpc = &max_cpc;
    message.minCpc = &min_cpc;
    message.text = &text;
    message.type = &type_;
  }

 private:
  // The message's own pointer members supply the enum types, which lets one template serve both
  // services without naming either enum.
  typename std::remove_pointer<decltype(Keyword().type)>::type type_;
  typename std::remove_pointer<decltype(Keyword().status)>::type status_;
};

// Shared by both services, so their messages must produce the same item. It expects the state NEW
// and the local ad group 9 that the callers pass in. A failed ASSERT leaves only this helper,
// which has to return void for that, and the calling test carries on.
template <class Keyword>
void ExpectKeywordFromMessage(const AbstractCriterionItem* item) {
  auto* keyword = dynamic_cast<const RyxKeywordItem*>(item);
  ASSERT_NE(keyword, nullptr);
  EXPECT_EQ(keyword->criterion_id(), 3000000001LL);
  EXPECT_EQ(keyword->ad_group_id(), 21);
  EXPECT_EQ(keyword->local_ad_group_id(), 9);
  // The criterion belongs to an ad group, so both campaign ids stay at -1.
  EXPECT_EQ(keyword->local_campaign_id(), -1);
  EXPECT_EQ(keyword->campaign_id(), -1);
  EXPECT_FALSE(keyword->is_campaign_negative());
  EXPECT_EQ(keyword->destination_url(), "http://shop.example/red");
  EXPECT_EQ(keyword->exemption_request(), "please");
  EXPECT_FALSE(keyword->negative());
  EXPECT_TRUE(keyword->paused());
  EXPECT_EQ(keyword->status(), AbstractCriterionItem::STATUS_DISAPPROVED);
  EXPECT_EQ(keyword->max_cpc(), 700000);
  EXPECT_EQ(keyword->min_cpc(), 50000);
  EXPECT_EQ(keyword->match_type(), RyxKeywordItem::MATCH_PHRASE);
  EXPECT_EQ(keyword->text(), "red shoes");
  EXPECT_EQ(keyword->state(), NEW);
  // Values read from a message do not count as edits, so no field may be marked as changed.
  EXPECT_EQ(keyword->field_mask(), 0u);
}

TEST(CriterionFromSoapTest, ReadsEveryFieldOfBothServicesKeywords) {
  OwnedKeyword<crits::ns1__Keyword> crits_keyword(crits::ns1__KeywordType__Phrase,
                                                  crits::ns1__CriterionStatus__Disapproved);
  // The caller owns the item that MakeFromSoap returns, hence the unique_ptr here and in the tests
  // below.
  std::unique_ptr<AbstractCriterionItem> from_crits(
      AbstractCriterionItem::MakeFromSoap(&crits_keyword.message, NEW, 9));
  ExpectKeywordFromMessage<crits::ns1__Keyword>(from_crits.get());

  OwnedKeyword<cs::ns1__Keyword> cs_keyword(cs::ns1__KeywordType__Phrase,
                                            cs::ns1__CriterionStatus__Disapproved);
  std::unique_ptr<AbstractCriterionItem> from_cs(
      AbstractCriterionItem::MakeFromSoap(&cs_keyword.message, NEW, 9));
  ExpectKeywordFromMessage<cs::ns1__Keyword>(from_cs.get());
}

// The kind is the message's class; the type text decides only for a
// message read as the base class, which has no kind values to read.
TEST(CriterionFromSoapTest, TakesTheKindFromTheMessageClass) {
  std::string keyword_text = "Keyword";
  std::string website_text = "Website";
  std::string url = "site.example";
  LONG64 max_cpm = 9000;

  crits::ns1__Website website;  // says Keyword, but is a website
  website.criterionType = &keyword_text;
  website.url = &url;
  website.maxCpm = &max_cpm;
  std::unique_ptr<AbstractCriterionItem> item(
      AbstractCriterionItem::MakeFromSoap(&website, NORMAL, 1));
  auto* as_website = dynamic_cast<RyxWebsiteItem*>(item.get());
  ASSERT_NE(as_website, nullptr);
  EXPECT_EQ(as_website->url(), "site.example");
  EXPECT_EQ(as_website->max_cpm(), 9000);

  // A base-class message becomes a keyword only when its type text says so. A null type text must
  // not be read through, and it gives an item that is not a keyword, just as the text Website
  // does.
  struct Case {
    std::string* type;
    bool keyword;
  } cases[] = {{&keyword_text, true}, {&website_text, false}, {nullptr, false}};
  for (const Case& c : cases) {
    crits::ns1__Criterion base;
    base.id = 77;
    base.adGroupId = 5;
    base.criterionType = c.type;
    std::unique_ptr<AbstractCriterionItem> made(
        AbstractCriterionItem::MakeFromSoap(&base, NORMAL, 1));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(dynamic_cast<RyxKeywordItem*>(made.get()) != nullptr, c.keyword);
    EXPECT_EQ(made->criterion_id(), 77);
    // A base-class message has no text, bid or match type to read, so the keyword has to show its
    // defaults: empty text, a bid of 0 and broad match.
    if (auto* keyword = dynamic_cast<RyxKeywordItem*>(made.get())) {
      EXPECT_EQ(keyword->text(), "");
      EXPECT_EQ(keyword->max_cpc(), 0);
      EXPECT_EQ(keyword->match_type(), RyxKeywordItem::MATCH_BROAD);
    }
  }
  // A bare nullptr would not say which service's message is meant, so the cast picks the class. A
  // null message gives a null item.
  EXPECT_EQ(
      AbstractCriterionItem::MakeFromSoap(static_cast<crits::ns1__Criterion*>(nullptr), NORMAL, 1),
      nullptr);
}

TEST(CriterionFromSoapTest, CampaignNegativesAreNegativeWithoutUrlsRequestsOrBids) {
  // The message fills every optional member. The empty and zero values expected below therefore
  // prove that the conversion drops them, not that they were absent.
  OwnedKeyword<crits::ns1__Keyword> message(crits::ns1__KeywordType__Exact,
                                            crits::ns1__CriterionStatus__Disabled);
  message.negative = false;  // the service's flag does not matter
  std::unique_ptr<AbstractCriterionItem> item(
      AbstractCriterionItem::MakeCampaignNegativeFromSoap(&message.message, NORMAL, 4, 40));
  auto* keyword = dynamic_cast<RyxKeywordItem*>(item.get());
  ASSERT_NE(keyword, nullptr);
  EXPECT_TRUE(keyword->is_campaign_negative());
  EXPECT_TRUE(keyword->negative());
  // The paused flag is carried over from the message, unlike the negative flag, which is forced to
  // true.
  EXPECT_TRUE(keyword->paused());
  EXPECT_EQ(keyword->local_campaign_id(), 4);
  EXPECT_EQ(keyword->campaign_id(), 40);
  EXPECT_EQ(keyword->local_ad_group_id(), -1);
  EXPECT_EQ(keyword->ad_group_id(), -1);
  // For a campaign negative the parent is the campaign, so both parent ids come from the campaign
  // ids while the ad group ids stay at -1.
  EXPECT_EQ(keyword->LocalParentId(), 4);
  EXPECT_EQ(keyword->NonLocalParentId(), 40);
  EXPECT_EQ(keyword->destination_url(), "");
  EXPECT_EQ(keyword->exemption_request(), "");
  // The message said Disabled, but the status is not taken over for a campaign negative.
  EXPECT_EQ(keyword->status(), 0);
  EXPECT_EQ(keyword->max_cpc(), 0);
  EXPECT_EQ(keyword->min_cpc(), 0);
  EXPECT_EQ(keyword->match_type(), RyxKeywordItem::MATCH_EXACT);
  EXPECT_EQ(keyword->text(), "red shoes");
}

TEST(CriterionToSoapTest, KeywordSendsEveryFieldAndRoundTrips) {
  RyxKeywordItem keyword;
  keyword.set_criterion_id(3000000001LL);
  keyword.set_ad_group_id(21);
  keyword.set_destination_url("http://shop.example/");
  keyword.set_exemption_request("reason");
  keyword.set_paused(true);
  keyword.set_max_cpc(0);
  keyword.set_match_type(RyxKeywordItem::MATCH_EXACT);
  keyword.set_text("blue");
  // The minimum bid is set so that its absence from the message below is a real result. It is
  // never sent, and neither is the status.
  keyword.set_min_cpc(123);

  // As with creatives, a mask of 0 does not leave fields out of the message.
  crits::ns1__Criterion* message = keyword.ToSoapCriterion(0);
  auto* sent = dynamic_cast<crits::ns1__Keyword*>(message);
  ASSERT_NE(sent, nullptr);
  // The message travels as a base-class pointer, so its runtime type has to name the keyword class
  // for the kind not to be lost.
  EXPECT_EQ(sent->soap_type(), SOAP_TYPE_crits_ns1__Keyword);
  EXPECT_EQ(sent->id, 3000000001LL);
  EXPECT_EQ(sent->adGroupId, 21);
  EXPECT_EQ(sent->criterionType, nullptr);
  EXPECT_EQ(sent->language, nullptr);
  EXPECT_EQ(sent->status, nullptr);
  EXPECT_EQ(sent->minCpc, nullptr);
  ASSERT_TRUE(sent->maxCpc && sent->text && sent->type && sent->destinationUrl &&
              sent->exemptionRequest && sent->negative && sent->paused);
  EXPECT_EQ(*sent->maxCpc, 0);  // a zero bid is still sent
  EXPECT_EQ(*sent->text, "blue");
  EXPECT_EQ(*sent->type, crits::ns1__KeywordType__Exact);
  EXPECT_FALSE(*sent->negative);
  EXPECT_TRUE(*sent->paused);

  // Reading the message back gives no difference although the minimum bid of 123 was not sent,
  // because that field has no bit in the difference mask.
  std::unique_ptr<AbstractCriterionItem> back(
      AbstractCriterionItem::MakeFromSoap(message, NORMAL, -1));
  EXPECT_EQ(back->DifferingFieldsMask(&keyword), 0u);
  // The message goes back to the keyword class that made it, through the base pointer it was
  // returned as. The sent pointer refers to the same object and must not be used after this.
  RyxKeywordItem::DeleteSoapKeywordCriterion(message);

  crits::ns1__Criterion* negative_message = keyword.ToSoapCampaignNegative(kAllFieldsMask);
  auto* negative_sent = dynamic_cast<crits::ns1__Keyword*>(negative_message);
  ASSERT_NE(negative_sent, nullptr);
  // The ad group message sent the same zero bid as a value. A null pointer here means that a
  // campaign negative leaves the bid out altogether.
  EXPECT_EQ(negative_sent->maxCpc, nullptr);
  RyxKeywordItem::DeleteSoapKeywordCriterion(negative_message);
  RyxKeywordItem::DeleteSoapKeywordCriterion(nullptr);
}

TEST(CriterionToSoapTest, NegativesSendNoUrlRequestOrWebsiteBid) {
  RyxWebsiteItem website;
  // The URL, the request and the bid are all filled in below, so their absence from the message
  // can only come from the negative flag.
  website.set_negative(true);
  website.set_destination_url("http://d.example/");
  website.set_exemption_request("x");
  website.set_max_cpm(5);
  website.set_url("site.example");
  crits::ns1__Criterion* message = website.ToSoapCriterion(kAllFieldsMask);
  auto* sent = dynamic_cast<crits::ns1__Website*>(message);
  ASSERT_NE(sent, nullptr);
  EXPECT_EQ(sent->destinationUrl, nullptr);
  EXPECT_EQ(sent->exemptionRequest, nullptr);
  EXPECT_EQ(sent->maxCpm, nullptr);
  ASSERT_NE(sent->url, nullptr);
  EXPECT_EQ(*sent->url, "site.example");
  ASSERT_TRUE(sent->negative && *sent->negative);
  RyxWebsiteItem::DeleteSoapWebsiteCriterion(message);

  // Clearing the flag on the same item brings the URL and the bid back, which shows that sending a
  // negative leaves the stored values alone.
  website.set_negative(false);
  website.set_exemption_request("");
  message = website.ToSoapCriterion(kAllFieldsMask);
  sent = dynamic_cast<crits::ns1__Website*>(message);
  ASSERT_TRUE(sent->maxCpm && sent->destinationUrl);
  EXPECT_EQ(*sent->maxCpm, 5);
  EXPECT_EQ(sent->exemptionRequest, nullptr);  // an empty request is left out
  RyxWebsiteItem::DeleteSoapWebsiteCriterion(message);
}

// Builds the keyword that the comparison, transfer and line type tests edit. The status, the
// minimum bid and the ids keep their defaults.
RyxKeywordItem MakeKeyword() {
  RyxKeywordItem keyword;
  keyword.set_destination_url("http://a.example/");
  keyword.set_exemption_request("");
  keyword.set_paused(false);
  keyword.set_text("red shoes");
  keyword.set_match_type(RyxKeywordItem::MATCH_BROAD);
  keyword.set_max_cpc(100000);
  // This has to stay the last setter call, because the ones above mark their fields and the tests
  // compare the mask exactly.
  keyword.set_field_mask(0);
  return keyword;
}

TEST(CriterionFieldsTest, KeywordDifferenceNamesExactlyTheChangedFields) {
  // One row is one edit and the bits it should cause. The text row changes only the case of the
  // first letter and still expects 0x10, so texts are compared with case. Status, the negative
  // flag and the minimum bid expect 0 because they have no bit, yet HasSameFields must still
  // report them as different.
  struct Case {
    const char* what;
    void (*edit)(RyxKeywordItem*);
    FieldMask bits;
  } cases[] = {
      {"destination", [](RyxKeywordItem* k) { k->set_destination_url("http://b.example/"); }, 0x1},
      {"request", [](RyxKeywordItem* k) { k->set_exemption_request("why"); }, 0x2},
      {"paused", [](RyxKeywordItem* k) { k->set_paused(true); }, 0x4},
      {"text", [](RyxKeywordItem* k) { k->set_text("Red shoes"); }, 0x10},
      {"match", [](RyxKeywordItem* k) { k->set_match_type(RyxKeywordItem::MATCH_EXACT); }, 0x20},
      {"bid", [](RyxKeywordItem* k) { k->set_max_cpc(1); }, 0x40},
      {"status", [](RyxKeywordItem* k) { k->set_status(3); }, 0},
      {"negative", [](RyxKeywordItem* k) { k->set_negative(true); }, 0},
      {"minimum", [](RyxKeywordItem* k) { k->set_min_cpc(7); }, 0},
  };
  RyxKeywordItem base = MakeKeyword();
  for (const Case& c : cases) {
    RyxKeywordItem edited = MakeKeyword();
    c.edit(&edited);
    EXPECT_EQ(edited.field_mask(), c.bits) << c.what;
    EXPECT_EQ(edited.DifferingFieldsMask(&base), c.bits) << c.what;
    // The difference has to be the same from either side.
    EXPECT_EQ(base.DifferingFieldsMask(&edited), c.bits) << c.what;
    EXPECT_EQ(edited.HasSameFields(&base), false) << c.what;
  }
  RyxWebsiteItem other_kind;
  // Items of different kinds share no comparable fields, so all keyword bits are expected.
  EXPECT_EQ(base.DifferingFieldsMask(&other_kind), RyxKeywordItem::kAllKeywordFields);
  EXPECT_TRUE(base.HasSameFields(&base));
}

TEST(CriterionFieldsTest, TransferCopiesMaskedFieldsAndAlwaysStatusAndMinimumBid) {
  RyxKeywordItem source = MakeKeyword();
  source.set_text("new text");
  source.set_max_cpc(999);
  source.set_paused(true);
  source.set_status(4);
  source.set_min_cpc(55);
  RyxKeywordItem target = MakeKeyword();
  // Only the text is asked for, so the bid of 999 and the paused flag stay behind. The status and
  // the minimum bid come along whatever the mask says.
  target.TransferFields(&source, RyxKeywordItem::kTextField);
  EXPECT_EQ(target.text(), "new text");
  EXPECT_EQ(target.max_cpc(), 100000);
  EXPECT_FALSE(target.paused());
  EXPECT_EQ(target.status(), 4);
  EXPECT_EQ(target.min_cpc(), 55);
  // The target's mask started at 0 and gains just the transferred field; the status and the
  // minimum bid leave no trace in it.
  EXPECT_EQ(target.field_mask(), RyxKeywordItem::kTextField);

  RyxWebsiteItem website_source;
  website_source.set_url("u.example");
  website_source.set_max_cpm(3);
  website_source.set_status(2);
  RyxWebsiteItem website_target;
  // Websites follow the same rule: the masked bid and the unmasked status arrive, while the URL
  // stays empty.
  website_target.TransferFields(&website_source, RyxWebsiteItem::kMaxCpmField);
  EXPECT_EQ(website_target.url(), "");
  EXPECT_EQ(website_target.max_cpm(), 3);
  EXPECT_EQ(website_target.status(), 2);
}

TEST(CriterionFieldsTest, InPlaceUpdateNeedsSameIdentityAndNoCampaignNegative) {
  // The base is the receiver and the edited item the argument. A new bid keeps the keyword's
  // identity, but a new match type or ad group does not.
  RyxKeywordItem base = MakeKeyword();
  RyxKeywordItem bid = MakeKeyword();
  bid.set_max_cpc(5);
  EXPECT_TRUE(base.CanUpdateInPlace(&bid));
  RyxKeywordItem match = MakeKeyword();
  match.set_match_type(RyxKeywordItem::MATCH_PHRASE);
  EXPECT_FALSE(base.CanUpdateInPlace(&match));
  RyxKeywordItem moved = MakeKeyword();
  moved.set_ad_group_id(8);
  EXPECT_FALSE(base.CanUpdateInPlace(&moved));
  RyxKeywordItem negative = MakeKeyword();
  negative.set_campaign_negative(true);
  EXPECT_FALSE(base.CanUpdateInPlace(&negative));
  // A campaign negative rules out the update on either side, so the check is repeated with the
  // roles swapped.
  EXPECT_FALSE(negative.CanUpdateInPlace(&base));

  RyxWebsiteItem site;
  site.set_url("a.example");
  // The copies share the URL of the first website, so each differs from it only by the one change
  // that follows.
  RyxWebsiteItem site_bid = site;
  site_bid.set_max_cpm(9);
  EXPECT_TRUE(site.CanUpdateInPlace(&site_bid));
  RyxWebsiteItem site_url = site;
  site_url.set_url("b.example");
  EXPECT_FALSE(site.CanUpdateInPlace(&site_url));
}

TEST(CriterionLineTypeTest, FollowsStateAndDifferenceFromTheBase) {
  RyxKeywordItem base = MakeKeyword();
  // For most states the state alone decides the line, and those without a report line give 0. For
  // IS_EDIT the difference from the base decides: a new bid alone gives 301, a destination 302 and
  // pausing 306. An edit with no base, or one that has no line of its own such as the exemption
  // request, gives the general 303.
  struct Case {
    State state;
    void (*edit)(RyxKeywordItem*);
    bool with_base;
    int line;
  } cases[] = {
      {NEW, nullptr, false, 300},
      {MOVED_TO, nullptr, false, 300},
      {MOVED_TO_IS_EDIT, nullptr, false, 300},
      {DELETED, nullptr, false, 305},
      {MOVED_FROM, nullptr, false, 305},
      {MOVED_FROM_EDITED, nullptr, false, 305},
      {IS_EDIT, nullptr, false, 303},
      {IS_EDIT, [](RyxKeywordItem* k) { k->set_max_cpc(1); }, true, 301},
      {IS_EDIT, [](RyxKeywordItem* k) { k->set_destination_url("http://x.example/"); }, true, 302},
      {IS_EDIT, [](RyxKeywordItem* k) { k->set_paused(true); }, true, 306},
      {IS_EDIT,
       [](RyxKeywordItem* k) {
         // A changed text outranks the changed bid, so the pair gives 304 and not the general
         // line.
         k->set_text("other");
         k->set_max_cpc(1);
       },
       true, 304},
      {IS_EDIT, [](RyxKeywordItem* k) { k->set_match_type(2); }, true, 304},
      {IS_EDIT,
       [](RyxKeywordItem* k) {
         // Neither of these two changes outranks the other, so together they give the general 303
         // instead of 301 or 306.
         k->set_max_cpc(1);
         k->set_paused(true);
       },
       true, 303},
      {IS_EDIT, [](RyxKeywordItem* k) { k->set_exemption_request("r"); }, true, 303},
      {NORMAL, nullptr, false, 0},
      {EDITED, nullptr, false, 0},
      {PROPOSED_NEW, nullptr, false, 0},
  };
  for (const Case& c : cases) {
    RyxKeywordItem keyword = MakeKeyword();
    if (c.edit) c.edit(&keyword);
    keyword.set_state(c.state);
    EXPECT_EQ(keyword.GetUploadReportLineType(c.with_base ? &base : nullptr), c.line)
        << "state " << c.state << " line " << c.line;
  }
  // Resuming a paused keyword.
  RyxKeywordItem paused_base = MakeKeyword();
  // The table's base is not paused, so resuming needs this one. Going from paused to not paused
  // gives 307, the counterpart of 306.
  paused_base.set_paused(true);
  RyxKeywordItem resumed = MakeKeyword();
  resumed.set_state(IS_EDIT);
  EXPECT_EQ(resumed.GetUploadReportLineType(&paused_base), 307);

  RyxWebsiteItem site_base;
  site_base.set_url("a.example");
  // The website lines follow the same pattern with their own numbers: 501 for the bid, 502 for the
  // destination, 503 for pausing and 505 for the remaining edits.
  struct SiteCase {
    void (*edit)(RyxWebsiteItem*);
    int line;
  } site_cases[] = {
      {[](RyxWebsiteItem* w) { w->set_max_cpm(4); }, 501},
      {[](RyxWebsiteItem* w) { w->set_destination_url("http://d.example/"); }, 502},
      {[](RyxWebsiteItem* w) { w->set_paused(true); }, 503},
      {[](RyxWebsiteItem* w) {
         // The URL is the website's identity, so its change outranks the pause and gives 507
         // instead of 503.
         w->set_url("b.example");
         w->set_paused(true);
       },
       507},
      {[](RyxWebsiteItem* w) { w->set_exemption_request("r"); }, 505},
  };
  for (const SiteCase& c : site_cases) {
    RyxWebsiteItem site = site_base;
    c.edit(&site);
    site.set_state(IS_EDIT);
    EXPECT_EQ(site.GetUploadReportLineType(&site_base), c.line);
  }
  // One item serves all three checks, because without a base the state alone decides the line.
  RyxWebsiteItem deleted_site;
  deleted_site.set_state(DELETED);
  EXPECT_EQ(deleted_site.GetUploadReportLineType(nullptr), 506);
  deleted_site.set_state(NEW);
  EXPECT_EQ(deleted_site.GetUploadReportLineType(nullptr), 500);
  deleted_site.set_state(IS_EDIT);
  EXPECT_EQ(deleted_site.GetUploadReportLineType(nullptr), 505);
}

// The application service as far as URL validation sees it.
class FakeApplication : public WIRyxRegExpHolder {
  NS_DECL_ISUPPORTS
 public:
  FakeApplication() : regexp_(new DefaultRegExp()) {}
  NS_IMETHOD GetRegExp(WIRyxRegExp** result) override {
    // The out pointer is checked first, and the reference added below belongs to the caller.
    if (!result) return NS_ERROR_NULL_POINTER;
    *result = regexp_.get();
    (*result)->AddRef();
    return NS_OK;
  }

 private:
  // Being private, the destructor leaves reference counting as the way to end the object's life.
  ~FakeApplication() override = default;
  nsCOMPtr<WIRyxRegExp> regexp_;
};

NS_IMPL_QUERY_INTERFACE(FakeApplication, WIRyxRegExpHolder)

class CriterionValidationTest : public testing::Test {
 protected:
  // The local pointer is gone when this returns, so the registration has to keep the application
  // alive for the test body. If registering fails, the ASSERT makes gtest skip that body.
  void SetUp() override {
    nsCOMPtr<WIRyxRegExpHolder> application = new FakeApplication();
    ASSERT_EQ(ServiceManager::RegisterInstance(RYX_APPLICATION_CONTRACTID, application.get()),
              NS_OK);
  }
  // Removing the service after each test lets the next SetUp register a new one under the same
  // contract id.
  void TearDown() override { ServiceManager::UnregisterService(RYX_APPLICATION_CONTRACTID); }
};

TEST_F(CriterionValidationTest, KeywordConditions) {
  UrlValidator validator;
  // The bounds come in pairs: 80 characters pass and 81 give 3000, 9 blanks pass and 10 give 3001.
  // The long destination has 17 + 1010 = 1027 characters and gives 3013. An empty destination is
  // accepted, unlike for a creative. A bid of 0 is not compared with the minimum, so 0 against
  // 50000 passes, while 40000 gives 3009 and an equal bid passes.
  struct Case {
    std::string text;
    std::string destination;
    int64_t max_cpc;
    int64_t min_cpc;
    std::vector<int> codes;
  } cases[] = {
      {"shoes", "", 0, 0, {}},
      {"", "", 0, 0, {3004}},
      {std::string(80, 'a'), "", 0, 0, {}},
      {std::string(81, 'a'), "", 0, 0, {3000}},
      // 80 UTF-16 units in 160 bytes.
      {[] {
         std::string s;
         // Each pass adds one character of two bytes. A limit counted in bytes would already be
         // passed at the 41st and would wrongly give 3000.
         for (int i = 0; i < 80; ++i) s += "\xC3\xA9";
         return s;
       }(),
       "",
       0,
       0,
       {}},
      {"a b c d e f g h i j", "", 0, 0, {}},        // 9 blanks
      {"a b c d e f g h i j k", "", 0, 0, {3001}},  // 10 blanks
      {"-shoes", "", 0, 0, {3003}},
      {"[shoes]", "", 0, 0, {3003}},
      {"\"shoes\"", "", 0, 0, {3003}},
      {"shoes", "not a url", 0, 0, {3012}},
      {"shoes", "http://a.example/" + std::string(1010, 'p'), 0, 0, {3013}},
      {"shoes", "", -1, 0, {3007}},
      {"shoes", "", 0, 50000, {}},
      {"shoes", "", 40000, 50000, {3009}},
      {"shoes", "", 50000, 50000, {}},
  };
  for (const Case& c : cases) {
    // A new keyword for each row keeps the values of one case out of the next.
    RyxKeywordItem keyword;
    keyword.set_text(c.text);
    keyword.set_destination_url(c.destination);
    keyword.set_max_cpc(c.max_cpc);
    keyword.set_min_cpc(c.min_cpc);
    EXPECT_EQ(keyword.ComputeValidationCodes(validator), c.codes) << c.text << " " << c.destination;
  }
}

TEST_F(CriterionValidationTest, WebsiteConditions) {
  UrlValidator validator;
  // The first long URL has 13 + 238 = 251 bytes and gives only 5003, since its form is valid. The
  // other has 10 + 245 = 255 bytes and a bad form, so both codes are expected, the length first.
  // An empty URL gives 5004 alone, without the form code 5002.
  struct Case {
    std::string url;
    std::string destination;
    int64_t max_cpm;
    std::vector<int> codes;
  } cases[] = {
      {"site.example", "", 0, {}},
      {"", "", 0, {5004}},
      {"site.example/" + std::string(238, 'p'), "", 0, {5003}},  // 251 bytes, still valid
      {"not a site", "", 0, {5002}},
      {"not a site" + std::string(245, 'x'), "", 0, {5003, 5002}},
      {"site.example", "bad url", 0, {5007}},
      {"site.example", "http://a.example/" + std::string(1010, 'p'), 0, {5008}},
      {"site.example", "", -1, {5011}},
  };
  for (const Case& c : cases) {
    RyxWebsiteItem website;
    website.set_url(c.url);
    website.set_destination_url(c.destination);
    website.set_max_cpm(c.max_cpm);
    // Vectors compare by order as well as by content, so the row with two codes also fixes the
    // order in which the conditions are reported.
    EXPECT_EQ(website.ComputeValidationCodes(validator), c.codes) << c.url << " " << c.destination;
  }
}

}  // namespace
