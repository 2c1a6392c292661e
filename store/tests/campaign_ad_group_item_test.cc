// Campaigns and ad groups through their rows, their service messages, their
// field masks, their local validation and their children, on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "agsH.h"
#include "csH.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"
#include "store/items/ryx_creative_item.h"
#include "store/tests/fake_download_job.h"
#include "store/tests/item_test_support.h"

namespace {

using item_test::kToday;

// Gives the fields that DifferingFieldsMask compares definite values, so a test can change one
// field of a copy and see just that field reported. No local id is set, so a copy stands for no
// row until it is inserted or given one. The state is IS_EDIT; tests that need a row in another
// state replace it before inserting.
RyxCampaignItem SampleCampaign() {
  RyxCampaignItem c;
  c.set_campaign_id(31);
  // The escapes are the UTF-8 bytes of an accented e. A hex escape in C++ takes in every hex digit
  // that follows it, so the text works because t is not one; a letter from a to f there would be
  // swallowed by the escape.
  c.set_name("Spring \xC3\xA9t\xC3\xA9");
  c.set_daily_budget(12500000);
  c.set_start_date(20240701);
  c.set_end_date(20241231);
  c.set_opt_in_search(RyxCampaignItem::kNetworkSearch);
  c.set_opt_in_content(true);
  c.set_enable_content_bids(true);
  c.set_status(RyxCampaignItem::kStatusPaused);
  c.set_languages("de,en");
  c.set_countries("AT,DE");
  c.set_complex_geo_target(true);
  c.set_targeting(1);
  c.set_state(IS_EDIT);
  return c;
}

// The helpers insert rows through the items' own Insert and hand back local ids, so a test builds
// its parents first and then passes their ids down. A campaign must exist before the ad groups
// that name it, because checks and change counts look at the parent row.
class CampaignAdGroupTest : public item_test::StoreFixture {
 protected:
  // Fills in a name, a budget, a network, a language and a country, so that a campaign made here
  // does not pick up codes for missing basics. No service id is set. The returned value is the
  // local id from Insert, which the ad group helper takes as its parent.
  int32_t AddCampaign(State state, int32_t targeting = 0, bool content_bids = false) {
    RyxCampaignItem c;
    c.set_name("campaign " + std::to_string(++serial_));
    c.set_daily_budget(1000000);
    c.set_targeting(targeting);
    c.set_enable_content_bids(content_bids);
    c.set_opt_in_search(RyxCampaignItem::kNetworkOwnSearch);
    c.set_languages("en");
    c.set_countries("US");
    c.set_state(state);
    return c.Insert(statements_);
  }

  // Sets both a click bid and an impression bid, so the ad group has the bid it needs whether its
  // campaign is keyword-targeted or site-targeted. A content bid of 0 means none; pass another
  // value to test the rules on content bids.
  int32_t AddAdGroup(int32_t campaign, State state, int64_t content_cpc = 0) {
    RyxAdGroupItem ag;
    ag.set_local_campaign_id(campaign);
    ag.set_name("ad group " + std::to_string(++serial_));
    ag.set_max_cpc(500000);
    ag.set_max_cpm(700000);
    ag.set_max_content_cpc(content_cpc);
    ag.set_state(state);
    return ag.Insert(statements_);
  }

  // Sorts the codes, so that tests can compare against a list in ascending order without depending
  // on the order in which the rows come back. It reads what is stored, so a test must first have
  // run whatever writes the codes: an Insert, an Update or DoLocalValidation.
  std::vector<int> CampaignCodes(int32_t id) {
    std::vector<int> codes;
    statements_->GetValidationCodesCampaign(id, &codes);
    std::sort(codes.begin(), codes.end());
    return codes;
  }

  std::vector<int> AdGroupCodes(int32_t id) {
    std::vector<int> codes;
    statements_->GetValidationCodesAdGroup(id, &codes);
    std::sort(codes.begin(), codes.end());
    return codes;
  }

  // Shared by campaigns and ad groups and raised before each use, so two helpers called in one
  // test do not produce the same name. GoogleTest builds a new fixture object for each test, which
  // starts the count at 0 again.
  int serial_ = 0;
};

// Inserts a filled campaign, reads it into an empty object by local id and compares the two, then
// checks the writers that handle a single column. The values are also compared one by one, because
// the mask leaves out the service id and the targeting and would not show if these were lost.
TEST_F(CampaignAdGroupTest, CampaignRoundTripsThroughItsRow) {
  RyxCampaignItem written = SampleCampaign();
  int32_t id = written.Insert(statements_);
  ASSERT_GT(id, 0);
  EXPECT_EQ(id, written.local_id());
  EXPECT_EQ(0u, written.field_mask());  // writing clears the mask
  RyxCampaignItem read;
  read.set_local_id(id);
  ASSERT_TRUE(read.FillFromLocalId(statements_));
  EXPECT_EQ(0u, read.DifferingFieldsMask(&written));
  EXPECT_EQ(0u, read.field_mask());
  EXPECT_EQ(31, read.campaign_id());
  EXPECT_EQ(written.name(), read.name());
  EXPECT_EQ(12500000, read.daily_budget());
  EXPECT_EQ(20240701, read.start_date());
  EXPECT_EQ(20241231, read.end_date());
  EXPECT_EQ(1, read.opt_in_search());
  EXPECT_TRUE(read.opt_in_content());
  EXPECT_TRUE(read.enable_content_bids());
  EXPECT_EQ(RyxCampaignItem::kStatusPaused, read.status());
  EXPECT_EQ("de,en", read.languages());
  EXPECT_EQ("AT,DE", read.countries());
  EXPECT_TRUE(read.complex_geo_target());
  EXPECT_EQ(1, read.targeting());
  EXPECT_EQ(IS_EDIT, read.state());

  // An update leaves the targeting alone; only its own writer changes it.
  read.set_targeting(0);
  // The name changes in the same Update, which proves that the write reached the row. Without it,
  // a targeting still at 1 could just as well mean that nothing had been written.
  read.set_name("renamed");
  read.Update(statements_);
  EXPECT_EQ(1, Int("select targeting from campaigns where localid = " + std::to_string(id)));
  EXPECT_EQ("renamed", Text("select name from campaigns where localid = " + std::to_string(id)));
  statements_->UpdateCampaignTargeting(&read);
  EXPECT_EQ(0, Int("select targeting from campaigns where localid = " + std::to_string(id)));

  // The comment has a writer of its own, UpdateComment. It is read back through a second object,
  // since the first would show "note" even if the row had not changed.
  read.set_comment("note");
  read.UpdateComment(statements_);
  RyxCampaignItem again;
  again.set_local_id(id);
  ASSERT_TRUE(again.FillFromLocalId(statements_));
  EXPECT_EQ("note", again.comment());
}

// The status that is read depends on the stored status and on the dates, measured against the
// fixture's day, 15 June 2024. Active with an end of 20240101 reads as Ended, and Active with a
// start of 20240701 reads as Pending. A stored Ended whose end date is still ahead reads as Active
// again, while Paused stays Paused although its end has passed.
TEST_F(CampaignAdGroupTest, FillReadsTheEffectiveStatusAndLeavesAMissingRowAlone) {
  struct Case {
    int32_t stored_status;
    int32_t start, end;
    // What FillFromLocalId must put into the object, which differs from the stored status in three
    // of the four cases.
    int32_t read_status;
  } cases[] = {
      {RyxCampaignItem::kStatusActive, 0, 20240101, RyxCampaignItem::kStatusEnded},
      {RyxCampaignItem::kStatusActive, 20240701, 20241231, RyxCampaignItem::kStatusPending},
      {RyxCampaignItem::kStatusEnded, 0, 20241231, RyxCampaignItem::kStatusActive},
      {RyxCampaignItem::kStatusPaused, 0, 20240101, RyxCampaignItem::kStatusPaused},
  };
  for (const Case& c : cases) {
    RyxCampaignItem item;
    item.set_name("s" + std::to_string(c.stored_status) + std::to_string(c.start));
    item.set_status(c.stored_status);
    item.set_start_date(c.start);
    item.set_end_date(c.end);
    RyxCampaignItem read;
    read.set_local_id(item.Insert(statements_));
    ASSERT_TRUE(read.FillFromLocalId(statements_));
    EXPECT_EQ(c.read_status, read.status()) << c.stored_status << " " << c.start << "-" << c.end;
  }
  // A new campaign without an end date of its own neither reads back as
  // ended nor fails the end-date check.
  RyxCampaignItem fresh;
  fresh.set_name("fresh");
  RyxCampaignItem read;
  read.set_local_id(fresh.Insert(statements_));
  ASSERT_TRUE(read.FillFromLocalId(statements_));
  EXPECT_EQ(RyxCampaignItem::kStatusActive, read.status());

  // The object is filled before the failing look-up, so that any field or mask bit touched by it
  // would show. The expected mask comes from a second sample built by the same setters, which also
  // shows that setting the local id marks no field.
  RyxCampaignItem missing = SampleCampaign();
  missing.set_local_id(9999);
  EXPECT_FALSE(missing.FillFromLocalId(statements_));
  EXPECT_EQ(SampleCampaign().field_mask(), missing.field_mask());
  EXPECT_EQ("Spring \xC3\xA9t\xC3\xA9", missing.name());
  EXPECT_EQ(nullptr, missing.ItemFromLocalId(statements_));
  RyxCampaignItem none;
  EXPECT_EQ(nullptr, none.ItemFromLocalId(statements_));  // -1: no look-up at all
}

// Writes an ad group and finds it again in three ways: by local id, by service id, and by name
// within its campaign. The look-up by name needs both parts, so the same name under another
// campaign finds nothing.
TEST_F(CampaignAdGroupTest, AdGroupRoundTripsAndIsFoundByServiceIdAndName) {
  int32_t campaign = AddCampaign(NORMAL);
  RyxAdGroupItem written;
  written.set_ad_group_id(77);
  written.set_local_campaign_id(campaign);
  written.set_campaign_id(31);
  // The three bids get different small values, so that two swapped columns would show up in the
  // checks below.
  written.set_max_cpc(1);
  written.set_max_cpm(2);
  written.set_max_content_cpc(3);
  written.set_name("Shoes");
  written.set_status(RyxAdGroupItem::kStatusPaused);
  written.set_state(NORMAL);
  int32_t id = written.Insert(statements_);
  ASSERT_GT(id, 0);
  // ItemFromLocalId works from the local id that Insert stored in the object and returns a new
  // item owned by the caller, hence the unique_ptr. It comes back as the base type, so the cast is
  // needed to reach the ad group's own fields.
  std::unique_ptr<RyxDbItem> read(written.ItemFromLocalId(statements_));
  ASSERT_NE(nullptr, read);
  RyxAdGroupItem* ag = static_cast<RyxAdGroupItem*>(read.get());
  EXPECT_EQ(0u, ag->DifferingFieldsMask(&written));
  EXPECT_EQ(77, ag->ad_group_id());
  EXPECT_EQ(campaign, ag->local_campaign_id());
  EXPECT_EQ(31, ag->campaign_id());
  EXPECT_EQ(1, ag->max_cpc());
  EXPECT_EQ(2, ag->max_cpm());
  EXPECT_EQ(3, ag->max_content_cpc());
  EXPECT_EQ(RyxAdGroupItem::kStatusPaused, ag->status());
  EXPECT_EQ(campaign, ag->LocalParentId());

  std::unique_ptr<RyxDbItem> by_remote(written.ItemFromRemoteId(statements_));
  ASSERT_NE(nullptr, by_remote);
  EXPECT_EQ(id, by_remote->local_id());

  // Ad group names match case-insensitively within their campaign.
  RyxAdGroupItem probe;
  probe.set_local_campaign_id(campaign);
  probe.set_name("SHOES");
  EXPECT_EQ(id, statements_->IdFromAdGroupAttributes(&probe));
  // The name still matches but the campaign does not, so the answer is -1. The same goes for a
  // probe with no campaign at all, which must not fall back to searching by name alone.
  probe.set_local_campaign_id(campaign + 1);
  EXPECT_EQ(-1, statements_->IdFromAdGroupAttributes(&probe));
  probe.set_local_campaign_id(-1);
  EXPECT_EQ(-1, statements_->IdFromAdGroupAttributes(&probe));

  // A campaign without a name has nothing to be matched by, and the look-up answers -1 instead of
  // hitting some nameless row.
  RyxCampaignItem unnamed;
  EXPECT_EQ(-1, statements_->IdFromCampaignAttributes(&unnamed));
}

// InferFromAttributes tries the service id first and falls back to the name. When it finds a row
// it fills the whole object, which is why by_id comes back with a name it was never given. When it
// finds none it returns false and leaves the object as it was.
TEST_F(CampaignAdGroupTest, InferFromAttributesPrefersTheServiceIdThenTheName) {
  RyxCampaignItem stored = SampleCampaign();
  stored.set_state(NORMAL);
  int32_t id = stored.Insert(statements_);

  RyxCampaignItem by_id;
  by_id.set_campaign_id(31);
  ASSERT_TRUE(by_id.InferFromAttributes(statements_));
  EXPECT_EQ(id, by_id.local_id());
  EXPECT_EQ(stored.name(), by_id.name());

  RyxCampaignItem by_name;
  // The service id is tried and fails before the name is used, so this case goes through both
  // steps. An object with no service id would not show that a failed first step still leads to the
  // second.
  by_name.set_campaign_id(999);  // no server row carries it
  by_name.set_name(stored.name());
  ASSERT_TRUE(by_name.InferFromAttributes(statements_));
  EXPECT_EQ(id, by_name.local_id());

  RyxCampaignItem unknown;
  unknown.set_name("nobody");
  // The budget is there to prove that a failed search does not overwrite the caller's values: it
  // must still be 5 afterwards, and the local id still -1.
  unknown.set_daily_budget(5);
  EXPECT_FALSE(unknown.InferFromAttributes(statements_));
  EXPECT_EQ(-1, unknown.local_id());
  EXPECT_EQ(5, unknown.daily_budget());
}

// Pins the mask bit of each compared campaign field by changing one field at a time. Language and
// country lists compare as sets, so a new order is no difference. Countries and the complex-geo
// flag share bit 0x100, because together they make up the geographic targeting. The targeting kind
// and the service id have no bit, so a change in either goes unreported.
TEST_F(CampaignAdGroupTest, DifferingFieldsNameEachCampaignField) {
  struct Case {
    const char* what;
    void (*change)(RyxCampaignItem*);
    // Written as plain numbers instead of named constants, so that renumbering the bits would fail
    // here. Callers combine and pass these masks on, for instance ToSoapCampaign(0x2) for the
    // budget.
    FieldMask bits;
  } cases[] = {
      {"name", [](RyxCampaignItem* c) { c->set_name("x"); }, 0x1},
      {"budget", [](RyxCampaignItem* c) { c->set_daily_budget(1); }, 0x2},
      {"start", [](RyxCampaignItem* c) { c->set_start_date(20240801); }, 0x4},
      {"end", [](RyxCampaignItem* c) { c->set_end_date(20250101); }, 0x8},
      {"content", [](RyxCampaignItem* c) { c->set_opt_in_content(false); }, 0x10},
      {"search", [](RyxCampaignItem* c) { c->set_opt_in_search(0); }, 0x20},
      {"paused to active", [](RyxCampaignItem* c) { c->set_status(0); }, 0x40},
      {"languages", [](RyxCampaignItem* c) { c->set_languages("en"); }, 0x80},
      {"languages one more", [](RyxCampaignItem* c) { c->set_languages("en,de,fr"); }, 0x80},
      {"languages reordered", [](RyxCampaignItem* c) { c->set_languages("en,de"); }, 0},
      {"countries", [](RyxCampaignItem* c) { c->set_countries("AT"); }, 0x100},
      {"countries reordered", [](RyxCampaignItem* c) { c->set_countries("DE,AT"); }, 0},
      {"complex geo", [](RyxCampaignItem* c) { c->set_complex_geo_target(false); }, 0x100},
      {"content bids", [](RyxCampaignItem* c) { c->set_enable_content_bids(false); }, 0x200},
      {"targeting", [](RyxCampaignItem* c) { c->set_targeting(0); }, 0},
      {"service id", [](RyxCampaignItem* c) { c->set_campaign_id(1); }, 0},
  };
  const RyxCampaignItem base = SampleCampaign();
  for (const Case& c : cases) {
    // Each case starts from a new copy of the base; otherwise the changes would pile up and the
    // later masks would hold the bits of earlier cases too.
    RyxCampaignItem other = base;
    c.change(&other);
    EXPECT_EQ(c.bits, base.DifferingFieldsMask(&other)) << c.what;
    EXPECT_EQ(c.bits == 0, base.HasSameFields(&other)) << c.what;
    // 0x180 is the language bit 0x80 together with the geography bit 0x100, which are the two that
    // HasSameTargeting looks at. A changed budget, 0x2, leaves the targeting the same; one more
    // language, 0x80, does not. Reordered lists have no bits and so count as the same targeting.
    EXPECT_EQ((c.bits & 0x180) == 0, base.HasSameTargeting(other)) << c.what;
  }
  // Pending and Ended are dates speaking: no status difference with Active.
  RyxCampaignItem active = base, pending = base, ended = base;
  active.set_status(RyxCampaignItem::kStatusActive);
  pending.set_status(RyxCampaignItem::kStatusPending);
  ended.set_status(RyxCampaignItem::kStatusEnded);
  EXPECT_EQ(0u, active.DifferingFieldsMask(&pending));
  EXPECT_EQ(0u, active.DifferingFieldsMask(&ended));
  RyxAdGroupItem not_a_campaign;
  // Comparing with an item of another kind reports every compared field as different. 0x3FF is ten
  // set bits, from 0x1 for the name up to 0x200 for content bids. A new compared field needs its
  // bit added here as well.
  EXPECT_EQ(0x3FFu, base.DifferingFieldsMask(&not_a_campaign));
}

// Checks the ad group's bits and then uses the same mask to drive TransferFields, so comparing and
// copying cannot drift apart: whatever the mask names must be copied, and afterwards the two items
// must no longer differ. The service id has no bit and is not carried over by this route.
TEST_F(CampaignAdGroupTest, DifferingFieldsAndTransferNameEachAdGroupField) {
  struct Case {
    void (*change)(RyxAdGroupItem*);
    FieldMask bits;
  } cases[] = {
      {[](RyxAdGroupItem* a) { a->set_name("x"); }, 0x1},
      {[](RyxAdGroupItem* a) { a->set_max_cpc(9); }, 0x2},
      {[](RyxAdGroupItem* a) { a->set_max_cpm(9); }, 0x4},
      {[](RyxAdGroupItem* a) { a->set_status(2); }, 0x8},
      {[](RyxAdGroupItem* a) { a->set_max_content_cpc(9); }, 0x10},
      {[](RyxAdGroupItem* a) { a->set_ad_group_id(9); }, 0},
  };
  RyxAdGroupItem base;
  base.set_name("n");
  for (const Case& c : cases) {
    RyxAdGroupItem other = base;
    c.change(&other);
    FieldMask bits = base.DifferingFieldsMask(&other);
    EXPECT_EQ(c.bits, bits);
    RyxAdGroupItem receiver = base;
    // Cleared first, so that the mask checked below can hold nothing but the bits that
    // TransferFields itself sets. For the click bid the bits are 0x2, and the receiver's mask must
    // end up as 0x2 as well.
    receiver.set_field_mask(0);
    receiver.TransferFields(&other, bits);
    EXPECT_EQ(bits, receiver.field_mask());
    EXPECT_EQ(0u, receiver.DifferingFieldsMask(&other));
  }
}

// A three-way merge. PropagateChanges takes a field from the incoming version when the service
// changed it against the base and the user did not. The name was changed on both sides, so the
// user's stays; the budget was changed by the user alone and stays; the end date moved only on the
// service, from 20241231 to 20250630, and is taken over.
TEST_F(CampaignAdGroupTest, PropagateChangesKeepsEditsTheServiceAlsoChanged) {
  RyxCampaignItem base = SampleCampaign();
  RyxCampaignItem annex = base;
  annex.set_name("user name");       // edited locally, also changed remotely
  annex.set_daily_budget(99000000);  // edited locally only
  RyxCampaignItem incoming = base;
  incoming.set_name("service name");
  incoming.set_end_date(20250630);  // changed remotely only
  // With the mask empty, the user's edits can be recognised just by comparing the annex with the
  // base. The merge therefore does not depend on marks left by the setters, which writing a row
  // clears.
  annex.set_field_mask(0);
  annex.PropagateChanges(&base, &incoming);
  EXPECT_EQ("user name", annex.name());
  EXPECT_EQ(99000000, annex.daily_budget());
  EXPECT_EQ(20250630, annex.end_date());

  RyxCampaignItem server = base;
  // Without a base there is nothing to tell an edit from an old value, so the incoming version
  // wins in each compared field and no difference remains.
  server.PropagateChanges(nullptr, &incoming);
  EXPECT_EQ(0u, server.DifferingFieldsMask(&incoming));
}

// ToSoapCampaign builds a message that the caller must give back to DeleteSoapCampaign. The mask
// selects what is sent and also tells an add from an update: the full mask is treated as an add.
// Null members are left out of the request, so the checks for null are as important here as the
// checks for values.
TEST_F(CampaignAdGroupTest, CampaignMessageForAddsAndUpdates) {
  RyxCampaignItem c = SampleCampaign();
  c.set_start_date(0);
  c.set_complex_geo_target(false);
  c.set_status(RyxCampaignItem::kStatusScratchpad);
  cs::ns1__Campaign* add = c.ToSoapCampaign(kAllFieldsMask);
  EXPECT_EQ(31, add->id);
  EXPECT_EQ(c.name(), *add->name);
  EXPECT_EQ(12500000, *add->dailyBudget);
  EXPECT_EQ(nullptr, add->startDay);  // an add starting at once sends no date
  EXPECT_EQ("2024-12-31", *add->endDay);
  EXPECT_EQ(cs::ns1__CampaignStatus__Active, *add->status);  // never Scratchpad
  ASSERT_NE(nullptr, add->languageTargeting->languages);
  EXPECT_EQ((std::vector<std::string>{"de", "en"}), *add->languageTargeting->languages);
  ASSERT_NE(nullptr, add->geoTargeting);
  EXPECT_EQ((std::vector<std::string>{"AT", "DE"}), *add->geoTargeting->countries);
  EXPECT_EQ(nullptr, add->geoTargeting->regions);
  EXPECT_TRUE(*add->enableSeparateContentBids);
  // The search network comes from opt_in_search and the content network from opt_in_content. The
  // comparison is sensitive to order, so it also fixes search before content.
  EXPECT_EQ((std::vector<cs::ns1__NetworkType>{cs::ns1__NetworkType__SearchNetwork,
                                               cs::ns1__NetworkType__ContentNetwork}),
            *add->networkTargeting->networkTypes);
  EXPECT_EQ(nullptr, add->schedule);
  RyxCampaignItem::DeleteSoapCampaign(add);

  // 0x2 is the budget bit alone. The start day goes out although its bit is not set, because the
  // stored date is still 0; the day sent is the fixture's today.
  cs::ns1__Campaign* update = c.ToSoapCampaign(0x2);
  ASSERT_NE(nullptr, update->startDay);
  EXPECT_EQ("2024-06-15", *update->startDay);  // an update starting at once sends today
  EXPECT_EQ(nullptr, update->geoTargeting);    // countries not in the mask
  RyxCampaignItem::DeleteSoapCampaign(update);

  // With complex targeting the countries are held back even under the full mask, since sending
  // them alone would replace the finer targets on the service. An empty language text gives a null
  // list inside a target that is still there, whereas no network at all gives a list that exists
  // but is empty.
  c.set_complex_geo_target(true);
  c.set_opt_in_search(RyxCampaignItem::kNetworkContent);
  c.set_opt_in_content(false);
  c.set_languages("");
  cs::ns1__Campaign* complex = c.ToSoapCampaign(kAllFieldsMask);
  EXPECT_EQ(nullptr, complex->geoTargeting);
  EXPECT_EQ(nullptr, complex->languageTargeting->languages);
  EXPECT_TRUE(complex->networkTargeting->networkTypes->empty());
  RyxCampaignItem::DeleteSoapCampaign(complex);

  // An ended campaign sends neither its dates nor its status, although the end date is set and the
  // full mask asks for everything.
  c.set_status(RyxCampaignItem::kStatusEnded);
  cs::ns1__Campaign* ended = c.ToSoapCampaign(kAllFieldsMask);
  EXPECT_EQ(nullptr, ended->startDay);
  EXPECT_EQ(nullptr, ended->endDay);
  EXPECT_EQ(nullptr, ended->status);
  RyxCampaignItem::DeleteSoapCampaign(ended);
  // Null is accepted, so a caller can release a message it may not have built.
  RyxCampaignItem::DeleteSoapCampaign(nullptr);
}

// The message and its lists live on the stack and point at each other, so nothing here may be
// passed to DeleteSoapCampaign. The lists are turned into sorted, comma-separated text, which
// makes "fr", "en" come out as "en,fr". The field mask stays 0, because values that come from the
// service are not edits by the user.
TEST_F(CampaignAdGroupTest, TargetingFromTheServiceMessage) {
  cs::ns1__Campaign message;
  cs::ns1__LanguageTarget languages;
  std::vector<std::string> language_list = {"fr", "en"};
  languages.languages = &language_list;
  cs::ns1__GeoTarget geo;
  std::vector<std::string> countries = {"US", "CA"};
  geo.countries = &countries;
  cs::ns1__NetworkTarget network;
  std::vector<cs::ns1__NetworkType> types = {cs::ns1__NetworkType__SearchNetwork,
                                             cs::ns1__NetworkType__ZorvanSearch,
                                             cs::ns1__NetworkType__ContentNetwork};
  network.networkTypes = &types;
  message.languageTargeting = &languages;
  message.geoTargeting = &geo;
  message.networkTargeting = &network;

  RyxCampaignItem c;
  c.SetTargetingFromSOAP(&message);
  EXPECT_EQ("en,fr", c.languages());
  EXPECT_EQ("CA,US", c.countries());
  EXPECT_FALSE(c.complex_geo_target());
  EXPECT_EQ(RyxCampaignItem::kNetworkSearch, c.opt_in_search());  // not lowered again
  EXPECT_TRUE(c.opt_in_content());
  EXPECT_EQ(0u, c.field_mask());

  // Any finer target, whatever lists come before it, makes the targeting
  // complex: a simple one would later send countries only and replace it.
  std::vector<std::string> empty;
  std::vector<std::string> some = {"807"};
  // A null list and an empty one both mean that there is no such target. The cases mix the two and
  // put empty lists before filled ones, so that a check that stops at the first list present would
  // fail.
  struct GeoCase {
    const char* name;
    std::vector<std::string>* regions;
    std::vector<std::string>* metros;
    std::vector<std::string>* cities;
    bool complex;
  } geo_cases[] = {
      {"all empty", &empty, &empty, &empty, false},
      {"empty regions before metros", &empty, &some, nullptr, true},
      {"empty regions and metros before cities", &empty, &empty, &some, true},
      {"regions alone", &some, nullptr, nullptr, true},
      {"cities alone", nullptr, nullptr, &some, true},
  };
  for (const GeoCase& g : geo_cases) {
    geo.regions = g.regions;
    geo.metros = g.metros;
    geo.cities = g.cities;
    RyxCampaignItem item;
    item.SetTargetingFromSOAP(&message);
    EXPECT_EQ(g.complex, item.complex_geo_target()) << g.name;
    // The countries are still read when the targeting is complex; it is the flag that keeps them
    // from being sent back later.
    EXPECT_EQ("CA,US", item.countries()) << g.name;
  }

  // With no target blocks at all, the object ends up with no languages, kNetworkContent as its
  // search setting and no content opt-in. Reading such a message must cope with all three pointers
  // being null.
  cs::ns1__Campaign bare;
  RyxCampaignItem plain;
  plain.SetTargetingFromSOAP(&bare);
  EXPECT_EQ("", plain.languages());
  EXPECT_EQ(RyxCampaignItem::kNetworkContent, plain.opt_in_search());
  EXPECT_FALSE(plain.opt_in_content());
}

// Split keeps empty pieces at the start and in the middle but drops one after a trailing comma, so
// "a,,b" has three pieces and "a," has one. Empty text gives null instead of an empty vector,
// which is why a campaign without languages sends a null list. Join sorts, so text written by it
// does not depend on the order the service used.
TEST_F(CampaignAdGroupTest, SplitAndJoin) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  } cases[] = {{"CA,US", {"CA", "US"}}, {"a,,b", {"a", "", "b"}}, {",a", {"", "a"}}, {"a,", {"a"}}};
  for (const Case& c : cases) {
    // Split returns a new vector that the caller owns.
    std::unique_ptr<std::vector<std::string>> pieces(RyxCampaignItem::Split(c.text));
    ASSERT_NE(nullptr, pieces) << c.text;
    EXPECT_EQ(c.pieces, *pieces) << c.text;
  }
  EXPECT_EQ(nullptr, RyxCampaignItem::Split(""));
  std::vector<std::string> list = {"US", "CA"};
  EXPECT_EQ("CA,US", RyxCampaignItem::Join(&list));
  EXPECT_EQ("", RyxCampaignItem::Join(nullptr));
}

// A bid of 0 is normally left out of the message. The exception is the content bid when the mask
// names it alone: then 0 is sent explicitly, which is how a bid that the service holds gets
// cleared. Under the full mask, or a mask for another field, a zero content bid is not mentioned.
TEST_F(CampaignAdGroupTest, AdGroupMessageSendsContentBidsAsTheMaskSays) {
  RyxAdGroupItem ag;
  ag.set_ad_group_id(5);
  ag.set_campaign_id(6);
  ag.set_name("n");
  ag.set_max_cpc(0);
  ag.set_max_cpm(40);
  ag.set_max_content_cpc(0);
  ag.set_status(RyxAdGroupItem::kStatusPaused);
  ags::ns1__AdGroup* add = ag.ToSoapAdGroup(kAllFieldsMask);
  EXPECT_EQ(5, add->id);
  EXPECT_EQ(6, add->campaignId);
  EXPECT_EQ(nullptr, add->maxCpc);
  EXPECT_EQ(40, *add->maxCpm);
  EXPECT_EQ(nullptr, add->maxContentCpc);
  EXPECT_EQ("n", *add->name);
  EXPECT_EQ(ags::ns1__AdGroupStatus__Paused, *add->status);
  RyxAdGroupItem::DeleteSoapAdGroup(add);
  ags::ns1__AdGroup* clear = ag.ToSoapAdGroup(RyxAdGroupItem::kMaxContentCpcBit);
  ASSERT_NE(nullptr, clear->maxContentCpc);
  EXPECT_EQ(0, *clear->maxContentCpc);
  RyxAdGroupItem::DeleteSoapAdGroup(clear);
  ags::ns1__AdGroup* other = ag.ToSoapAdGroup(RyxAdGroupItem::kNameBit);
  EXPECT_EQ(nullptr, other->maxContentCpc);
  RyxAdGroupItem::DeleteSoapAdGroup(other);
}

// The state picks the line type, and the two kinds of item run in parallel with ad group types 100
// above those of campaigns. New and moved-to items share one type, and deleted and moved-from
// items share another. States that upload nothing of their own, NORMAL and PROPOSED_NEW, give 0.
TEST_F(CampaignAdGroupTest, UploadReportLineTypes) {
  struct Case {
    State state;
    // An edit that sets the status to deleted while its base is not deleted counts as a deletion,
    // so it gets 102 instead of the 101 of other edits.
    bool deleted_against_live_base;
    int campaign, ad_group;
  } cases[] = {
      {NEW, false, 100, 200},
      {MOVED_TO, false, 100, 200},
      {MOVED_TO_IS_EDIT, false, 100, 200},
      {MOVED_FROM, false, 102, 202},
      {MOVED_FROM_EDITED, false, 102, 202},
      {IS_EDIT, false, 101, 201},
      {IS_EDIT, true, 102, 202},
      {NORMAL, false, 0, 0},
      {DELETED, false, 102, 202},
      {PROPOSED_NEW, false, 0, 0},
  };
  for (const Case& c : cases) {
    RyxCampaignItem campaign, campaign_base;
    RyxAdGroupItem ad_group, ad_group_base;
    campaign.set_state(c.state);
    ad_group.set_state(c.state);
    if (c.deleted_against_live_base) {
      campaign.set_status(RyxCampaignItem::kStatusDeleted);
      ad_group.set_status(RyxAdGroupItem::kStatusDeleted);
    }
    EXPECT_EQ(c.campaign, campaign.GetUploadReportLineType(&campaign_base)) << c.state;
    EXPECT_EQ(c.ad_group, ad_group.GetUploadReportLineType(&ad_group_base)) << c.state;
  }
  // Without a base there is no telling whether the deletion is what changed, so the edit is
  // reported as an ordinary one.
  RyxCampaignItem deleted;
  deleted.set_state(IS_EDIT);
  deleted.set_status(RyxCampaignItem::kStatusDeleted);
  EXPECT_EQ(101, deleted.GetUploadReportLineType(nullptr));
}

// Follows one campaign through several writes and then an edit with its base. Insert and Update
// both refresh the stored codes, so they can be read straight after a write. Validation has to be
// enabled before the first Insert for that to happen.
TEST_F(CampaignAdGroupTest, CampaignValidation) {
  EnableLocalValidation();
  RyxCampaignItem fresh;
  fresh.set_name("");
  fresh.set_daily_budget(0);
  fresh.set_state(NEW);
  int32_t id = fresh.Insert(statements_);
  // Empty targets reach China; no search and no content is no network. The
  // default end date is in the future.
  EXPECT_EQ((std::vector<int>{1002, 1014, 1016, 1017}), CampaignCodes(id));

  fresh.set_name("named");
  fresh.set_daily_budget(10);
  fresh.set_opt_in_content(true);
  fresh.set_languages("en");
  // Against 15 June 2024 both dates have passed, which gives 1004 for the start and 1005 for the
  // end. Moving the start to 20240701 below removes 1004, but the start now lies after the end of
  // 20240610, so 1019 joins the 1005 that remains.
  fresh.set_start_date(20240601);  // in the past
  fresh.set_end_date(20240610);    // in the past too
  fresh.Update(statements_);
  EXPECT_EQ((std::vector<int>{1004, 1005}), CampaignCodes(id));
  fresh.set_start_date(20240701);
  fresh.Update(statements_);
  EXPECT_EQ((std::vector<int>{1005, 1019}), CampaignCodes(id));

  // A service campaign that has started: moving its start date is 1020 only.
  RyxCampaignItem base;
  base.set_name("started");
  base.set_daily_budget(10);
  base.set_opt_in_content(true);
  base.set_languages("en");
  // One day before the fixture's today, so the campaign has started and its start date can no
  // longer be moved. The annex moves it to 20240620, a day still ahead, so no code for a past date
  // gets mixed in.
  base.set_start_date(20240614);
  base.set_enable_content_bids(false);
  base.set_state(EDITED);
  int32_t base_id = base.Insert(statements_);
  RyxCampaignItem annex = base;
  annex.set_state(IS_EDIT);
  annex.set_start_date(20240620);
  annex.set_enable_content_bids(true);
  // Goes from 10 down to 5 while content bids go from off to on; that combination against the base
  // gives 1018.
  annex.set_daily_budget(5);  // lower with content bids newly on
  int32_t annex_id = annex.Insert(statements_);
  // The annex was inserted before this link existed, so its first check had no base to compare
  // with. Validation therefore has to run once more after the link, or neither 1018 nor 1020 could
  // be found.
  statements_->AddDeltaCampaign(base_id, annex_id, -1);
  annex.DoLocalValidation(statements_);
  EXPECT_EQ((std::vector<int>{1018, 1020}), CampaignCodes(annex_id));

  // Codes outside the managed list stay; tied codes go with their field.
  statements_->AddErrorCodeCampaign(&annex, 1003);
  statements_->AddErrorCodeCampaign(&annex, 1012);
  // With the mask emptied, the next Update carries the start date alone. Putting that date back to
  // the base's removes 1020, and the 1012 added by hand goes with it. The budget is still 5, so
  // 1018 stays.
  annex.set_field_mask(0);
  annex.set_start_date(20240614);
  annex.Update(statements_);
  EXPECT_EQ((std::vector<int>{1003, 1018}), CampaignCodes(annex_id));
}

// A start date of 0 means "at once" on the service's version as well: an
// edit that leaves it alone has not moved the start of a running campaign.
TEST_F(CampaignAdGroupTest, AnUntouchedImmediateStartIsNoStartDateChange) {
  EnableLocalValidation();
  RyxCampaignItem base;
  base.set_name("running");
  base.set_daily_budget(10);
  base.set_opt_in_content(true);
  base.set_languages("en");
  base.set_state(EDITED);
  int32_t base_id = base.Insert(statements_);
  RyxCampaignItem annex = base;
  annex.set_state(IS_EDIT);
  annex.set_name("renamed");
  int32_t annex_id = annex.Insert(statements_);
  statements_->AddDeltaCampaign(base_id, annex_id, -1);
  annex.DoLocalValidation(statements_);
  EXPECT_EQ(std::vector<int>{}, CampaignCodes(annex_id));

  // Now the start really differs from the base, and a date in the future does not help: the
  // campaign is already running, so the result is 1020. This time the link is in place, so
  // Update's own check is enough.
  annex.set_start_date(20240701);
  annex.Update(statements_);
  EXPECT_EQ(std::vector<int>{1020}, CampaignCodes(annex_id));
}

// The edit changes only the budget and keeps the languages and countries of its base. Targeting
// that reaches China adds a code in CampaignValidation, where there is no base; here the service
// already holds the same targeting, so the user gets no code for something the edit did not touch.
TEST_F(CampaignAdGroupTest, ChinaTargetingOfAnEditFollowsItsBase) {
  EnableLocalValidation();
  RyxCampaignItem base;
  base.set_name("asia");
  base.set_daily_budget(10);
  base.set_opt_in_content(true);
  base.set_languages("zh_CN");
  base.set_countries("CN");
  base.set_state(EDITED);
  int32_t base_id = base.Insert(statements_);
  RyxCampaignItem annex = base;
  annex.set_state(IS_EDIT);
  annex.set_daily_budget(20);
  int32_t annex_id = annex.Insert(statements_);
  statements_->AddDeltaCampaign(base_id, annex_id, -1);
  annex.DoLocalValidation(statements_);
  EXPECT_EQ(std::vector<int>{}, CampaignCodes(annex_id));
}

// Which bid is required depends on the campaign row: targeting 1 needs an impression bid and
// accepts a click bid of 0, while targeting 0 needs a click bid. The 2009 in each NEW case comes
// from having no creatives and has nothing to do with bids. The last case repeats the bid of the
// 2014 case in state NORMAL and gets no code, since an unchanged ad group is not checked for it.
TEST_F(CampaignAdGroupTest, AdGroupBidsAreCheckedAgainstTheCampaignKind) {
  EnableLocalValidation();
  struct Case {
    const char* what;
    int32_t targeting;
    bool content_bids;
    State state;
    int64_t cpc, cpm, content_cpc;
    std::vector<int> codes;
  } cases[] = {
      {"site-targeted, no cpm", 1, false, NEW, 0, 0, 0, {2009, 2015}},
      {"site-targeted, cpc 0 is fine", 1, false, NEW, 0, 5, 0, {2009}},
      {"keyword-targeted, no cpc", 0, false, NEW, 0, 0, 0, {2002, 2009}},
      {"negative content bid", 0, true, NEW, 5, 0, -1, {2009, 2013}},
      {"content bid without content bids", 0, false, NEW, 5, 0, 7, {2009, 2014}},
      {"content bid with content bids", 0, true, NEW, 5, 0, 7, {2009}},
      {"unchanged content bid", 0, false, NORMAL, 5, 0, 7, {}},
  };
  for (const Case& c : cases) {
    int32_t campaign = AddCampaign(NORMAL, c.targeting, c.content_bids);
    RyxAdGroupItem ag;
    ag.set_local_campaign_id(campaign);
    ag.set_name(c.what);
    ag.set_max_cpc(c.cpc);
    ag.set_max_cpm(c.cpm);
    ag.set_max_content_cpc(c.content_cpc);
    ag.set_state(c.state);
    int32_t id = ag.Insert(statements_);
    ag.DoLocalValidation(statements_);
    EXPECT_EQ(c.codes, AdGroupCodes(id)) << c.what;
  }
}

// A change to the campaign has to reach the codes of ad groups that are not being written
// themselves. Updating the campaign checks its ad groups again, so the one with a content bid of 7
// gains 2014 and the one with 0 does not. Turning the setting back on takes the code away.
TEST_F(CampaignAdGroupTest, TurningContentBidsOffMarksEditedContentBids) {
  EnableLocalValidation();
  int32_t campaign = AddCampaign(NEW, 0, true);
  int32_t changed = AddAdGroup(campaign, NEW, 7);
  int32_t unchanged = AddAdGroup(campaign, NEW, 0);
  EXPECT_EQ((std::vector<int>{2009}), AdGroupCodes(changed));
  RyxCampaignItem item;
  item.set_local_id(campaign);
  // The item is filled from its row first because Update writes the other fields too; an empty
  // object with just the one flag set would overwrite the name and the budget.
  ASSERT_TRUE(item.FillFromLocalId(statements_));
  item.set_enable_content_bids(false);
  item.Update(statements_);
  EXPECT_EQ((std::vector<int>{2009, 2014}), AdGroupCodes(changed));
  EXPECT_EQ((std::vector<int>{2009}), AdGroupCodes(unchanged));
  // The campaign counts its ad group's codes: 2014 once, 2009 twice.
  EXPECT_EQ(1, Int("select count from campaignerrwarn where code = 2014"));
  EXPECT_EQ(2, Int("select count from campaignerrwarn where code = 2009"));
  item.set_enable_content_bids(true);
  item.Update(statements_);
  EXPECT_EQ((std::vector<int>{2009}), AdGroupCodes(changed));
  // The count row for 2014 is removed when its last ad group loses the code, not kept at 0; -999
  // is what Int gives when the query finds no row.
  EXPECT_EQ(-999, Int("select count from campaignerrwarn where code = 2014"));
}

// Local validation is not enabled here, so these codes are kept up by the writes themselves. A new
// ad group without creatives gets 2009, an edited one 2012, and an unchanged one none.
TEST_F(CampaignAdGroupTest, LacksCreativesCodes) {
  int32_t campaign = AddCampaign(NORMAL);
  int32_t fresh = AddAdGroup(campaign, NEW);
  EXPECT_EQ((std::vector<int>{2009}), AdGroupCodes(fresh));
  int32_t edited = AddAdGroup(campaign, IS_EDIT);
  EXPECT_EQ((std::vector<int>{2012}), AdGroupCodes(edited));
  int32_t untouched = AddAdGroup(campaign, NORMAL);
  EXPECT_EQ(std::vector<int>{}, AdGroupCodes(untouched));
  // An active creative settles it.
  item_test::Exec(account_,
                  "insert into creatives (localAdGroupId, state, deleted, disapproved)"
                  " values (" +
                      std::to_string(fresh) + ", 5, 0, 0)");
  // The creative was inserted with plain SQL, which bypasses the item code that would update its
  // parent. This call makes the ad group's codes follow.
  statements_->AdGroupHasActiveCreative(fresh);
  EXPECT_EQ(std::vector<int>{}, AdGroupCodes(fresh));
}

// The parent's counts must move by the difference between the row's old state and its new one.
// Each step reads both columns together as "changeCount/containsUpdate", so an unwanted change in
// either one shows.
TEST_F(CampaignAdGroupTest, ChangeCountsFollowTheRows) {
  int32_t campaign = AddCampaign(NORMAL);
  auto counts = [&]() {
    return std::to_string(Int("select changeCount from campaigns where localid = " +
                              std::to_string(campaign))) +
           "/" +
           std::to_string(Int("select containsUpdate from campaigns where localid = " +
                              std::to_string(campaign)));
  };
  RyxAdGroupItem ag;
  ag.set_local_campaign_id(campaign);
  ag.set_name("a");
  ag.set_state(NEW);
  ag.Insert(statements_);
  EXPECT_EQ("1/0", counts());
  ag.UpdateState(statements_, NORMAL);
  EXPECT_EQ("0/0", counts());
  ag.UpdateState(statements_, NORMAL);  // same state: nothing
  EXPECT_EQ("0/0", counts());

  // An object that holds a stale state still moves the counts by the row's.
  RyxAdGroupItem stale = ag;
  // The object claims IS_EDIT while the row is NORMAL. Counting from the object, going from
  // IS_EDIT to NEW would be one change replaced by another and leave 0; counting from the row, it
  // is a change that was not there before and gives 1. The Update below is the reverse case: the
  // object says NORMAL and the row NEW, so the count must fall to 0.
  stale.set_state(IS_EDIT);
  stale.UpdateState(statements_, NEW);
  EXPECT_EQ("1/0", counts());
  stale.set_state(NORMAL);
  stale.Update(statements_);
  EXPECT_EQ("0/0", counts());

  // A proposal's insert counts no update; its delete takes one off, never
  // below zero.
  RyxAdGroupItem proposal;
  proposal.set_local_campaign_id(campaign);
  proposal.set_name("p");
  proposal.set_state(PROPOSED_NEW);
  proposal.Insert(statements_);
  EXPECT_EQ("0/0", counts());
  proposal.Delete(statements_);
  EXPECT_EQ("0/0", counts());
  proposal.Delete(statements_);  // the row is gone already
  EXPECT_EQ("0/0", counts());

  // A failed insert moves nothing.
  item_test::Exec(account_,
                  "create trigger refuse before insert on adgroups "
                  "begin select raise(abort, 'refused'); end");
  RyxAdGroupItem refused;
  refused.set_local_campaign_id(campaign);
  refused.set_name("r");
  refused.set_state(NEW);
  // The trigger makes SQLite abort the insert, so Insert returns -1, and both the object's local
  // id and the parent's count must stay as they were. The trigger remains in place, so any step
  // that inserts ad groups has to come before this one.
  EXPECT_EQ(-1, refused.Insert(statements_));
  EXPECT_EQ(-1, refused.local_id());
  EXPECT_EQ("0/0", counts());
}

// The last argument of GetContainedIdsAdGroup decides whether unchanged ad groups are listed too;
// with false, just the new one is returned. The vector is reused between calls without being
// cleared, so each call must replace its contents.
TEST_F(CampaignAdGroupTest, RemoteParentsReparentingAndContainedIds) {
  int32_t campaign = AddCampaign(NEW);
  int32_t other = AddCampaign(NEW);
  int32_t normal = AddAdGroup(campaign, NORMAL);
  int32_t fresh = AddAdGroup(campaign, NEW);
  std::vector<int32_t> ids;
  statements_->GetContainedIdsAdGroup(campaign, &ids, true);
  EXPECT_EQ((std::vector<int32_t>{normal, fresh}), ids);
  statements_->GetContainedIdsAdGroup(campaign, &ids, false);
  EXPECT_EQ((std::vector<int32_t>{fresh}), ids);

  RyxCampaignItem item;
  item.set_local_id(campaign);
  ASSERT_TRUE(item.FillFromLocalId(statements_));
  // The service id is set on the object and the campaign itself is not written.
  // SetChildrensRemoteParent passes the object's id on to the rows of both ad groups, whatever
  // their state.
  item.set_campaign_id(555);
  item.SetChildrensRemoteParent(statements_);
  EXPECT_EQ(2, Int("select count(*) from adgroups where campaignId = 555"));

  statements_->ReparentChildrenCampaign(campaign, other);
  statements_->GetContainedIdsAdGroup(other, &ids, true);
  EXPECT_EQ((std::vector<int32_t>{normal, fresh}), ids);
  // The base counts and lists take in ad groups the service knows, so the NORMAL one counts and
  // the NEW one does not.
  EXPECT_EQ(1, statements_->CountBaseAdGroups(other));
  statements_->GetBaseAdGroupsList(other, &ids);
  EXPECT_EQ((std::vector<int32_t>{normal}), ids);
  // Campaigns have no parent item, so the argument makes no difference to their count.
  EXPECT_EQ(statements_->CountBaseCampaigns(0), statements_->CountBaseCampaigns(12345));
}

// Only children that stand for an item now are copied: a deleted child, the
// base of an edited one (its annex goes instead), a superseded server version
// and a proposal would otherwise come back as new items.
TEST_F(CampaignAdGroupTest, CopyChildrenRecreatesAdGroupsUnderTheCopy) {
  // The source gets one ad group in each state that matters. Just two should be copied: the NORMAL
  // one and the IS_EDIT one, the latter standing in for the EDITED base it is linked to. The
  // content bid of 3 gives the first a value that a careless copy could lose.
  int32_t source = AddCampaign(NORMAL);
  int32_t first = AddAdGroup(source, NORMAL, 3);
  AddAdGroup(source, DELETED);
  int32_t edited_base = AddAdGroup(source, EDITED);
  int32_t edited = AddAdGroup(source, IS_EDIT);
  statements_->AddDeltaAdGroup(edited_base, edited, -1);
  AddAdGroup(source, OLD);
  AddAdGroup(source, PROPOSED_NEW);
  AddAdGroup(source, MOVED_FROM);
  RyxCampaignItem copy;
  copy.set_name("copy");
  copy.set_campaign_id(-1);
  copy.set_state(NEW);
  copy.Insert(statements_);
  RyxCampaignItem source_item;
  source_item.set_local_id(source);
  ASSERT_TRUE(source_item.FillFromLocalId(statements_));
  // The copy must already have its row, because the new ad groups are stored under its local id
  // and raise its change count.
  copy.CopyChildren(db_, statements_, &source_item);
  std::vector<int32_t> ids;
  statements_->GetContainedIdsAdGroup(copy.local_id(), &ids, true);
  ASSERT_EQ(2u, ids.size());
  std::sort(ids.begin(), ids.end());  // copied in the order the source's rows are listed
  RyxAdGroupItem copied_edit;
  copied_edit.set_local_id(ids[1]);
  ASSERT_TRUE(copied_edit.FillFromLocalId(statements_));
  RyxAdGroupItem edit;
  edit.set_local_id(edited);
  ASSERT_TRUE(edit.FillFromLocalId(statements_));
  RyxAdGroupItem copied;
  copied.set_local_id(ids[0]);
  ASSERT_TRUE(copied.FillFromLocalId(statements_));
  RyxAdGroupItem original;
  original.set_local_id(first);
  ASSERT_TRUE(original.FillFromLocalId(statements_));
  EXPECT_EQ(NEW, copied.state());
  EXPECT_EQ(copy.local_id(), copied.local_campaign_id());
  EXPECT_EQ(-1, copied.campaign_id());
  // The two copies are of the first ad group and of the edit, whichever
  // the source listed first.
  if (copied.name() != original.name()) std::swap(copied, copied_edit);
  EXPECT_EQ(0u, copied.DifferingFieldsMask(&original));
  EXPECT_EQ(0u, copied_edit.DifferingFieldsMask(&edit));
  // Both copies are new to the service, so each counts as one change to the campaign that receives
  // them.
  EXPECT_EQ(2, Int("select changeCount from campaigns where localid = " +
                   std::to_string(copy.local_id())));
}

// A delta row ties a base to its annex, its advisory version or both. It is found by its base id
// and rewritten in place, and it lives as long as at least one of the two others is set. A call
// that would link a base to nothing creates no row and returns -1.
TEST_F(CampaignAdGroupTest, DeltasLinkBaseAnnexAndAdvisory) {
  EXPECT_EQ(-1, statements_->AddDeltaCampaign(5, -1, -1));  // nothing to link
  EXPECT_EQ(-1, statements_->AddDeltaCampaign(-1, -1, -1));
  EXPECT_EQ(0, Int("select count(*) from campaigndeltas"));
  statements_->AddDeltaCampaign(5, 6, -1);
  statements_->AddDeltaCampaign(5, 6, 9);  // rewrites the same row
  EXPECT_EQ(1, Int("select count(*) from campaigndeltas"));
  // Read before the row with base -1 is added below; after that, annex 6 stands in two rows and
  // this question would have two possible answers.
  EXPECT_EQ(5, statements_->GetBaseIdCampaign(6));
  EXPECT_EQ(6, statements_->GetAnnexIdCampaign(5));
  EXPECT_EQ(9, statements_->GetAdvisoryIdCampaign(5));
  EXPECT_EQ(9, statements_->GetAdvisoryIdCampaign(6));
  EXPECT_EQ(-1, statements_->GetAdvisoryIdCampaign(7));
  statements_->AddDeltaCampaign(-1, 6, -1);  // base -1 always adds a row
  EXPECT_EQ(2, Int("select count(*) from campaigndeltas"));
  // Unlinks just the annex. The row survives because advisory 9 is still attached to base 5.
  statements_->RemoveDeltaCampaign(5, 6);
  EXPECT_EQ(-1, statements_->GetAnnexIdCampaign(5));
  EXPECT_EQ(9, statements_->GetAdvisoryIdCampaign(5));
  // This also clears the advisory, which leaves the base without a partner, so its row is deleted.
  // The one row left is that with base -1 and annex 6.
  statements_->AddDeltaCampaign(5, -1, -1);  // neither left: the row goes
  EXPECT_EQ(1, Int("select count(*) from campaigndeltas"));
  // Every other kind links through a table of its own.
  statements_->AddDeltaAdGroup(1, 2, 3);
  statements_->AddDeltaKeyword(1, 2, 3);
  statements_->AddDeltaWebsite(1, 2, 3);
  statements_->AddDeltaCreative(1, 2, 3);
  EXPECT_EQ(1, statements_->GetBaseIdAdGroup(2));
  EXPECT_EQ(2, statements_->GetAnnexIdKeyword(1));
  EXPECT_EQ(3, statements_->GetAdvisoryIdWebsite(2));
  EXPECT_EQ(1, statements_->GetBaseIdCreative(2));
}

// Unlink turns a linked pair into two independent changes: the base becomes a deletion and the
// annex a new item. The old link is gone, and the annex gets a delta row of its own with base -1,
// so it is still recorded there but has no base to be compared with.
TEST_F(CampaignAdGroupTest, UnlinkSplitsAnEditIntoDeletedAndNew) {
  RyxAdGroupItem base;
  base.set_local_campaign_id(AddCampaign(NORMAL));
  base.set_name("b");
  base.set_state(EDITED);
  base.Insert(statements_);
  RyxAdGroupItem annex = base;
  annex.set_state(IS_EDIT);
  annex.Insert(statements_);
  // Called on the item instead of the statements, so the kind of item decides which delta table is
  // written.
  base.AddOrUpdateDelta(statements_, base.local_id(), annex.local_id(), -1);
  std::unique_ptr<RyxDbItem> partner(annex.GetBaseItem(statements_));
  ASSERT_NE(nullptr, partner);
  EXPECT_EQ(base.local_id(), partner->local_id());

  base.Unlink(statements_, &annex, false, false);
  EXPECT_EQ(DELETED,
            Int("select state from adgroups where localid = " + std::to_string(base.local_id())));
  EXPECT_EQ(NEW,
            Int("select state from adgroups where localid = " + std::to_string(annex.local_id())));
  EXPECT_EQ(-1, statements_->GetBaseIdAdGroup(annex.local_id()));
  EXPECT_EQ(1, Int("select count(*) from adgroupdeltas where baseId = -1 and annexId = " +
                   std::to_string(annex.local_id())));
}

// After the service has confirmed a delete there is nothing left to send, so the row returns to
// state NORMAL and the deletion lives on in its status. The object is brought into line with the
// row as well.
TEST_F(CampaignAdGroupTest, LogicalDeleteKeepsTheRowAsDeletedOnTheService) {
  int32_t id = AddCampaign(IS_EDIT);
  RyxCampaignItem item;
  item.set_local_id(id);
  ASSERT_TRUE(item.FillFromLocalId(statements_));
  item.LogicalDelete(statements_);
  EXPECT_EQ(NORMAL, Int("select state from campaigns where localid = " + std::to_string(id)));
  EXPECT_EQ(RyxCampaignItem::kStatusDeleted,
            Int("select status from campaigns where localid = " + std::to_string(id)));
  EXPECT_TRUE(item.StatusSimilarToDeleted());
}

// Once the service took the delete of a campaign, what a download stores no
// longer lies under it: its negatives and ad groups and their rows go,
// unless a row holds something of the user's (an unsent change, a waiting
// proposal), which stays with the ad group above it. A refresh's record of
// an earlier version goes with its row. The campaign's row stays.
TEST_F(CampaignAdGroupTest, ALogicallyDeletedCampaignDropsWhatNoDownloadStores) {
  const int32_t campaign = AddCampaign(NORMAL);
  const int32_t other_campaign = AddCampaign(NORMAL);
  const int32_t plain_group = AddAdGroup(campaign, NORMAL);
  const int32_t working_group = AddAdGroup(campaign, NORMAL);
  const int32_t proposed_group = AddAdGroup(campaign, NORMAL);
  const int32_t other_group = AddAdGroup(other_campaign, NORMAL);
  const std::string c = std::to_string(campaign);
  auto keyword = [&](int32_t group, int state) {
    item_test::Exec(account_,
                    "insert into Keywords (localAdGroupId, localCampaignId, text, "
                    "state) values (" +
                        std::to_string(group) + ", -1, 'kw', " + std::to_string(state) + ")");
    // Relies on new rows getting the highest local id, so the maximum is the keyword just
    // inserted. The id is needed afterwards for the delta and statistics rows.
    return static_cast<int32_t>(Int("select max(localId) from Keywords"));
  };
  const int32_t plain = keyword(plain_group, NORMAL);
  const int32_t recorded = keyword(plain_group, NORMAL);
  const int32_t record = keyword(plain_group, OLD);
  const int32_t added = keyword(working_group, NEW);
  const int32_t sibling = keyword(working_group, NORMAL);
  const int32_t proposed = keyword(proposed_group, PROPOSED_NEW);
  const int32_t elsewhere = keyword(other_group, NORMAL);
  // Plain SQL builds the surroundings directly: a refresh record linked to its keyword, a waiting
  // proposal, a negative keyword and a negative site that belong to the campaign, two text ads,
  // one of them already deleted, and statistics for a keyword that must go. A parent id of -1
  // means that the row belongs to the other kind of parent.
  item_test::Exec(
      account_, "insert into KeywordDeltas (baseId, annexId, advisoryId) values (" +
                    std::to_string(recorded) + ", -1, " + std::to_string(record) +
                    ");"
                    "insert into KeywordDeltas (baseId, annexId, advisoryId) values (-1, -1, " +
                    std::to_string(proposed) +
                    ");"
                    "insert into Keywords (localAdGroupId, localCampaignId, text, negative, state) "
                    "values (-1, " +
                    c +
                    ", 'neg', 1, 1);"
                    "insert into Websites (localAdGroupId, localCampaignId, url, negative, state) "
                    "values (-1, " +
                    c + ", 'neg.example', 1, 1), (" + std::to_string(plain_group) +
                    ", -1, 'site.example', 0, 1);"
                    "insert into Creatives (localAdGroupId, state, deleted, headline) values (" +
                    std::to_string(plain_group) + ", 1, 0, 'ad'), (" + std::to_string(plain_group) +
                    ", 1, 1, 'gone ad');"
                    "insert into KeywordStats (intervalId, localKeywordId) values (1, " +
                    std::to_string(plain) + ");");

  RyxCampaignItem item;
  item.set_local_id(campaign);
  ASSERT_TRUE(item.FillFromLocalId(statements_));
  item.LogicalDelete(statements_);
  // The result tells whether the item's own row was dropped. A campaign keeps its row, so the
  // answer is false even though much beneath it has gone.
  EXPECT_FALSE(item.DropLeftoversOfDelete(statements_));

  auto has = [&](const char* table, int32_t id) {
    return Int(std::string("select count(*) from ") + table +
               " where localId = " + std::to_string(id)) == 1;
  };
  EXPECT_TRUE(has("Campaigns", campaign));
  EXPECT_FALSE(has("AdGroups", plain_group));
  EXPECT_TRUE(has("AdGroups", working_group));
  EXPECT_TRUE(has("AdGroups", proposed_group));
  EXPECT_TRUE(has("AdGroups", other_group));
  EXPECT_FALSE(has("Keywords", plain));
  EXPECT_FALSE(has("Keywords", recorded));
  EXPECT_FALSE(has("Keywords", record));
  EXPECT_TRUE(has("Keywords", added));
  // The decision is made row by row: this unchanged keyword goes although its ad group has to stay
  // for the new keyword beside it.
  EXPECT_FALSE(has("Keywords", sibling));
  EXPECT_TRUE(has("Keywords", proposed));
  EXPECT_TRUE(has("Keywords", elsewhere));
  EXPECT_EQ(0, Int("select count(*) from Keywords where localCampaignId = " + c));
  EXPECT_EQ(0, Int("select count(*) from Websites"));
  EXPECT_EQ(0, Int("select count(*) from Creatives"));
  EXPECT_EQ(0, Int("select count(*) from KeywordStats"));
  EXPECT_EQ(1, Int("select count(*) from KeywordDeltas"));  // the proposal's

  // An ad group deleted on the service under a live campaign keeps its
  // row; a text ad the service holds deleted under it goes.
  RyxAdGroupItem group;
  group.set_local_id(other_group);
  ASSERT_TRUE(group.FillFromLocalId(statements_));
  group.LogicalDelete(statements_);
  EXPECT_FALSE(group.DropLeftoversOfDelete(statements_));
  EXPECT_TRUE(has("AdGroups", other_group));
  EXPECT_FALSE(has("Keywords", elsewhere));
  RyxCreativeItem ad;
  ad.set_local_ad_group_id(other_group);
  ad.set_headline("late");
  ad.set_state(NORMAL);
  ad.set_status(RyxCreativeItem::STATUS_DISABLED);
  ad.Insert(statements_);
  // True this time, because a text ad the service holds as deleted does not outlast the delete,
  // although the ad group above it keeps its row.
  EXPECT_TRUE(ad.DropLeftoversOfDelete(statements_));
  EXPECT_FALSE(has("Creatives", ad.local_id()));
  // An ad group deleted under the deleted campaign goes once it is empty.
  RyxAdGroupItem working;
  working.set_local_id(working_group);
  ASSERT_TRUE(working.FillFromLocalId(statements_));
  working.LogicalDelete(statements_);
  EXPECT_FALSE(working.DropLeftoversOfDelete(statements_));  // its new keyword stays
  // Takes away the one row that held the ad group in place. The same call that returned false just
  // before can now drop the ad group as well and returns true.
  item_test::Exec(account_, "delete from Keywords where localId = " + std::to_string(added));
  EXPECT_TRUE(working.DropLeftoversOfDelete(statements_));
  EXPECT_FALSE(has("AdGroups", working_group));
}

// A refresh that finds an ad group deleted, deleted items not downloaded,
// drops what a download no longer stores under it; otherwise it marks the
// ad group's criteria not found, to be found again.
TEST_F(CampaignAdGroupTest, RefreshOfAnAdGroupMarksItsCriteriaNotFound) {
  int32_t campaign = AddCampaign(NORMAL);
  RyxAdGroupItem ag;
  ag.set_local_campaign_id(campaign);
  ag.set_name("refreshed");
  ag.set_state(NORMAL);
  ag.Insert(statements_);
  item_test::Exec(account_,
                  "insert into keywords (localAdGroupId, localCampaignId, state) "
                  "values (" +
                      std::to_string(ag.local_id()) + ", -1, 1)");
  struct Case {
    bool include_deleted, refresh;
    int32_t status;
    // The found column as read after the work is done; it is set back to 1 before each case. The
    // case that removes the keyword has to come last, because no later case would have a row to
    // look at.
    int64_t found;  // -1: the row went
  } cases[] = {
      {false, false, RyxAdGroupItem::kStatusEnabled, 1},
      {false, false, RyxAdGroupItem::kStatusDeleted, 1},  // a full download stores it new
      {true, true, RyxAdGroupItem::kStatusDeleted, 0},
      {false, true, RyxAdGroupItem::kStatusEnabled, 0},
      {false, true, RyxAdGroupItem::kStatusDeleted, -1},  // deleted and not downloaded
  };
  for (const Case& c : cases) {
    item_test::Exec(account_, "update keywords set found = 1");
    // The job takes refresh first and include_deleted second, the reverse of the order in the case
    // table. Both are bool, so the compiler would not notice a mix-up.
    FakeDownloadJob manager(c.refresh, c.include_deleted);
    ag.set_status(c.status);
    EXPECT_TRUE(ag.ExtraDownloadWork(statements_, &manager));
    // An aggregate over no rows is null, and coalesce turns that into -1, which sets a keyword
    // that is gone apart from one marked 0.
    EXPECT_EQ(c.found, Int("select coalesce(max(found), -1) from keywords"));
  }
  // Unsent work under a deleted ad group stays.
  item_test::Exec(account_,
                  "insert into keywords (localAdGroupId, localCampaignId, state) "
                  "values (" +
                      std::to_string(ag.local_id()) + ", -1, 5)");
  // The ad group still has the deleted status from the last case, so this is again a refresh that
  // drops what lies under it. The new keyword is in a state that marks unsent work, so it must
  // survive.
  FakeDownloadJob refresh(true, false);
  EXPECT_TRUE(ag.ExtraDownloadWork(statements_, &refresh));
  EXPECT_EQ(1, Int("select count(*) from keywords where state = 5"));
}

// Works out which content bid setting will hold once uploads are done: the annex's if it is fit to
// be posted, otherwise that of its base. Here the base has the setting off and the annex has it
// on, so the answer shows which version was used.
TEST_F(CampaignAdGroupTest, AnUnpostableEditKeepsTheServiceContentBidSetting) {
  EnableLocalValidation();
  RyxCampaignItem base;
  base.set_name("b");
  base.set_daily_budget(10);
  base.set_opt_in_content(true);
  base.set_languages("en");
  base.set_countries("US");
  base.set_enable_content_bids(false);
  base.set_state(EDITED);
  base.Insert(statements_);
  RyxCampaignItem annex = base;
  annex.set_state(IS_EDIT);
  annex.set_enable_content_bids(true);
  annex.Insert(statements_);
  statements_->AddDeltaCampaign(base.local_id(), annex.local_id(), -1);
  EXPECT_TRUE(annex.AfterPostContentBiddingEnabled(statements_, nullptr));
  annex.set_name("");  // a red code: this version will not be posted
  annex.Update(statements_);
  EXPECT_FALSE(annex.AfterPostContentBiddingEnabled(statements_, nullptr));
  // A value passed in takes the place of the method's own look at the codes. With false, the
  // answer is the annex's setting, true, although the empty name still carries its red code.
  const bool posted = false;
  EXPECT_TRUE(annex.AfterPostContentBiddingEnabled(statements_, &posted));
}

// The first edit of a downloaded item is checked against the service's
// version it keeps as its base, as every later edit is: a running campaign
// whose budget changes has no start date to fix, and a content bid newly
// set without content bids holds at once.
TEST_F(CampaignAdGroupTest, AFirstEditIsValidatedAgainstItsBase) {
  EnableLocalValidation();
  struct Case {
    const char* what;
    std::function<void(RyxCampaignItem*)> edit_campaign;
    int64_t content_cpc;  // the ad group's edit, 0 for none
    std::vector<int> campaign_codes;
    std::vector<int> ad_group_codes;
  } cases[] = {
      {"budget of a running campaign",
       [](RyxCampaignItem* c) { c->set_daily_budget(9000000); },
       0,
       {},
       {}},
      {"start of a running campaign moved",
       [](RyxCampaignItem* c) { c->set_start_date(20240620); },
       0,
       {1020},
       {}},
      {"budget lowered with content bids newly on",
       [](RyxCampaignItem* c) {
         c->set_enable_content_bids(true);
         c->set_daily_budget(500000);
       },
       0,
       {1018},
       {}},
      {"content bid without content bids", nullptr, 70000, {}, {2012, 2014}},
  };
  for (const Case& c : cases) {
    RyxCampaignItem campaign;
    // Read before the next line raises the counter. Each round raises it twice, once for the
    // campaign and once for its ad group, so the service ids are 700, 702, 704 and 706 and do not
    // repeat.
    campaign.set_campaign_id(700 + serial_);
    campaign.set_name("running " + std::to_string(++serial_));
    campaign.set_daily_budget(1000000);
    campaign.set_start_date(20240601);  // before today: it has started
    campaign.set_end_date(20241231);
    campaign.set_opt_in_search(RyxCampaignItem::kNetworkOwnSearch);
    campaign.set_languages("en");
    campaign.set_countries("US");
    campaign.set_state(NORMAL);
    const int32_t campaign_id = campaign.Insert(statements_);
    const int32_t ad_group_id = AddAdGroup(campaign_id, NORMAL);
    // A std::function made from nullptr is empty and tests false, so the last case edits only the
    // ad group.
    if (c.edit_campaign) {
      RyxCampaignItem edit;
      edit.set_local_id(campaign_id);
      ASSERT_TRUE(edit.FillFromLocalId(statements_));
      c.edit_campaign(&edit);
      // The edit keeps the local id the item had before, so the codes can be read below under the
      // ids from the inserts.
      EXPECT_EQ(campaign_id, db_->ScheduleEdit(&edit).made_id) << c.what;
    }
    if (c.content_cpc) {
      RyxAdGroupItem edit;
      edit.set_local_id(ad_group_id);
      ASSERT_TRUE(edit.FillFromLocalId(statements_));
      edit.set_max_content_cpc(c.content_cpc);
      EXPECT_EQ(ad_group_id, db_->ScheduleEdit(&edit).made_id) << c.what;
    }
    EXPECT_EQ(c.campaign_codes, CampaignCodes(campaign_id)) << c.what;
    EXPECT_EQ(c.ad_group_codes, AdGroupCodes(ad_group_id)) << c.what;
  }
}

// CopyChildren must go two levels down: the keyword under the ad group has to land under the
// copied ad group, and the campaign's own negative under the copied campaign. Both source keywords
// carry service ids, which must not turn up in the copies.
TEST_F(CampaignAdGroupTest, CopiesTakeGrandchildrenAndCampaignNegativesAlong) {
  int32_t source = AddCampaign(NORMAL);
  int32_t ad_group = AddAdGroup(source, NORMAL);
  item_test::Exec(account_,
                  "insert into keywords (keywordId, localAdGroupId, adGroupId, localCampaignId,"
                  " campaignId, text, matchType, negative, paused, status, state, maxCpc, minCpc)"
                  " values (11, " +
                      std::to_string(ad_group) +
                      ", 7, -1, -1, 'shoes', 1, 0, 0, 0,"
                      " 1, 300000, 0), (12, -1, -1, " +
                      std::to_string(source) +
                      ", 3, 'free', 0, 1,"
                      " 0, 0, 1, 0, 0)");
  RyxCampaignItem copy;
  copy.set_name("copy");
  copy.set_state(NEW);
  copy.Insert(statements_);
  RyxCampaignItem source_item;
  source_item.set_local_id(source);
  ASSERT_TRUE(source_item.FillFromLocalId(statements_));
  copy.CopyChildren(db_, statements_, &source_item);

  std::vector<int32_t> ad_groups;
  statements_->GetContainedIdsAdGroup(copy.local_id(), &ad_groups, true);
  ASSERT_EQ(1u, ad_groups.size());
  EXPECT_EQ("shoes", Text("select text from keywords where state = 5 and localAdGroupId = " +
                          std::to_string(ad_groups[0])));
  EXPECT_EQ("free", Text("select text from keywords where state = 5 and localCampaignId = " +
                         std::to_string(copy.local_id())));
  EXPECT_EQ(2, Int("select count(*) from keywords where state = 1"));  // originals stay
  // The copies are new to the service: no service ids of their own, and the
  // copied ad group's (none yet) as their keyword's parent.
  EXPECT_EQ(-1,
            Int("select adGroupId from adgroups where localId = " + std::to_string(ad_groups[0])));
  // For each copied keyword this gives its own service id and that of its parent, taken from the
  // ad group or the campaign depending on where it hangs. The sources would give 11:7 and 12:3.
  // Both copies give the same pair, so the order in which group_concat joins them does not matter.
  EXPECT_EQ("-1:-1 -1:-1", Text("select group_concat(keywordId || ':' || "
                                "(case when localCampaignId = -1 then adGroupId else campaignId "
                                "end), ' ') from keywords where state = 5"));
}

}  // namespace
