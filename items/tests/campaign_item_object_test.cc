// The scriptable campaign on real account files: every setter's rule in each
// situation that changes it, the stored values its getters refuse, the
// clipboard rule, deletability and the child lists, the ad-group list with
// its filter and proposal blending included.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "items/tests/item_object_fixture.h"
#include "platform/nsIPrefBranch.h"
#include "platform/nsIPrefService.h"
#include "platform/nsServiceManagerUtils.h"
#include "platform/preferences_service.h"
#include "platform/property_bag.h"

namespace {

using item_objects::ItemObjectTest;
using item_objects::kToday;
using item_objects::TakeIds;
using item_objects::TakeTexts;

// Two things change the setters' answers: how the campaign is targeted, and whether it is saved
// and in which row state. The unsaved and saved kinds are kept apart because targeting can be set
// before the save and is refused after it. The NEW row is there because it may still become
// scratchpad while a NORMAL row may not.
enum Situation {
  kUnsavedCpc,  // a fresh campaign, keyword-targeted
  kUnsavedCpm,  // a fresh campaign, site-targeted, on content
  kSavedCpc,    // a NORMAL row, keyword-targeted, on search and content
  kSavedCpm,    // a NORMAL row, site-targeted, on content only
  kNewRowCpc,   // a NEW row, not yet on the service
};

// One setter call and what must hold after it. Result, value and mask are compared in refused
// cases too, so a setter that returns an error must also leave the field and the mask as they
// were.
struct SetterCase {
  const char* what;
  Situation situation;
  std::function<nsresult(WIRyxCampaignItem*)> call;
  // NS_OK does not by itself mean that the value was taken. Some rules ignore a value silently,
  // and then just the field and the mask tell.
  nsresult result;
  // The fields the case is about, folded into one number.
  std::function<int64_t(const RyxCampaignItem&)> field;
  int64_t value;
  // Compared for equality, not as a subset, so a bit too many fails as well as a missing one. Zero
  // with NS_OK usually marks an ignored call; the exception is targeting on an unsaved campaign,
  // which changes the value and sets no bit.
  FieldMask mask;
};

// The tens digit is content, the units digit is content bids: 11 is both on, 10 is content without
// bids, 0 is both off. One number can so show that setting one of the two moved the other.
int64_t ContentAndBids(const RyxCampaignItem& c) {
  return (c.opt_in_content() ? 10 : 0) + (c.enable_content_bids() ? 1 : 0);
}

// The fixture drives a campaign through its scriptable interface and looks at the result through
// the raw item behind it, which shows the stored fields and the mask without passing through the
// getters under test.
class CampaignObjectTest : public ItemObjectTest {
 protected:
  // Hands out a campaign whose mask is still empty, which the mask comparison in the setter test
  // counts on. The saved kinds insert a row first and load the object from it; the argument 0 or 1
  // of InsertCampaign is the targeting.
  nsCOMPtr<WRyxCampaignItem> InSituation(Situation situation) {
    switch (situation) {
      case kUnsavedCpc: return Campaign();
      case kUnsavedCpm: {
        nsCOMPtr<WRyxCampaignItem> c = Campaign();
        Raw(c)->set_targeting(1);
        Raw(c)->set_opt_in_content(true);
        // Setting up the site-targeted campaign must not count as a change. With bits left here, a
        // case that expects mask 0 would fail although its setter did nothing.
        Raw(c)->set_field_mask(0);
        return c;
      }
      case kSavedCpc: return Campaign(InsertCampaign(0));
      case kSavedCpm: return Campaign(InsertCampaign(1));
      case kNewRowCpc: return Campaign(InsertCampaign(0, NEW));
    }
    // Not reached for the listed situations, as each case returns; it gives the function a value
    // on the path after the switch.
    return nullptr;
  }

  // The cast is unchecked, so pass campaign objects and no other kind of item.
  static RyxCampaignItem* Raw(WIRyxDbItem* object) {
    return static_cast<RyxCampaignItem*>(object->GetRawItem());
  }

  // Runs after each test, also after those that installed no preferences, so that the hide-deleted
  // setting of one test cannot change the list another one sees.
  void TearDown() override {
    PreferencesService::Uninstall();
    ItemObjectTest::TearDown();
  }

  // The ad-group list of |campaign| under |filter| as "id:name" texts.
  std::vector<std::string> AdGroupList(WIRyxCampaignItem* campaign, nsIPropertyBag2* filter) {
    int32_t* ids = nullptr;
    PRUnichar** names = nullptr;
    // A value no test here expects, so a call that returns NS_OK without writing the count shows
    // up.
    uint32_t count = 99;
    EXPECT_EQ(NS_OK, campaign->GetAdGroupLocalIds(filter, &ids, &names, &count));
    // An empty list must come as two null pointers, not as empty arrays.
    if (count == 0) {
      EXPECT_EQ(nullptr, ids);
      EXPECT_EQ(nullptr, names);
    }
    std::vector<int32_t> id_list = TakeIds(count, ids);
    std::vector<std::u16string> name_list = TakeTexts(count, names);
    std::vector<std::string> out;
    // One index serves both lists: the id and the name at the same place belong to the same ad
    // group, and both arrays hold count entries.
    for (uint32_t i = 0; i < count; ++i) {
      out.push_back(std::to_string(id_list[i]) + ":" + NS_ConvertUTF16toUTF8(name_list[i]));
    }
    return out;
  }

  // Keys not named are left out of the bag instead of being set to false. Filter({}) therefore
  // gives an empty bag, which is a different input from a null one.
  nsCOMPtr<HashPropertyBag> Filter(std::initializer_list<const char*> keys_set_true) {
    nsCOMPtr<HashPropertyBag> bag(new HashPropertyBag());
    for (const char* key : keys_set_true) {
      nsString name;
      name.AssignASCII(key);
      bag->SetPropertyAsBool(name, true);
    }
    return bag;
  }

  // May be called more than once in a test, so Install has to succeed on a repeated call as well.
  // An ASSERT that fails in here leaves this helper and not the test that called it.
  void SetHideDeletedPref(bool hide) {
    ASSERT_EQ(NS_OK, PreferencesService::Install());
    nsCOMPtr<nsIPrefService> prefs = do_GetService<nsIPrefService>(NS_PREFSERVICE_CONTRACTID);
    nsCOMPtr<nsIPrefBranch> branch;
    // A null root gives the branch at the top of the tree, which is why the next call uses the
    // full preference name.
    ASSERT_EQ(NS_OK, prefs->GetBranch(nullptr, getter_AddRefs(branch)));
    ASSERT_EQ(NS_OK, branch->SetBoolPref("application.settings.hideDeletedAdGroups", hide));
  }
};

TEST_F(CampaignObjectTest, SettersFollowTheirRulesInEverySituation) {
  using C = WIRyxCampaignItem;
  using R = const RyxCampaignItem&;
  // Each row names a situation, a call, the result, the field's value and the mask. Compare the
  // CPM rows: content off gives NS_OK, 10 and mask 0, so it was ignored, while content on also
  // leaves 10 but sets 0x10. An accepted setter marks its field even when the value stays the
  // same. The mask 0x210 is 0x10 for content plus 0x200 for content bids, where one call changes
  // both.
  const SetterCase cases[] = {
      {"start today starts at once", kUnsavedCpc, [](C* c) { return c->SetStartDate(kToday); },
       NS_OK, [](R r) { return r.start_date(); }, 0, 0x4},
      {"start tomorrow", kSavedCpc, [](C* c) { return c->SetStartDate(20240616); }, NS_OK,
       [](R r) { return r.start_date(); }, 20240616, 0x4},
      {"start 0", kSavedCpc, [](C* c) { return c->SetStartDate(0); }, NS_OK,
       [](R r) { return r.start_date(); }, 0, 0x4},
      {"end 0 is no end date", kUnsavedCpc, [](C* c) { return c->SetEndDate(0); }, NS_OK,
       [](R r) { return r.end_date(); }, RyxCampaignItem::kNoEndDate, 0x8},
      {"negative end is no end date", kSavedCpc, [](C* c) { return c->SetEndDate(-3); }, NS_OK,
       [](R r) { return r.end_date(); }, RyxCampaignItem::kNoEndDate, 0x8},
      {"end date", kSavedCpc, [](C* c) { return c->SetEndDate(20241130); }, NS_OK,
       [](R r) { return r.end_date(); }, 20241130, 0x8},
      {"content off on CPM kept", kSavedCpm, [](C* c) { return c->SetOptInContent(false); }, NS_OK,
       ContentAndBids, 10, 0},
      {"content off on unsaved CPM kept", kUnsavedCpm,
       [](C* c) { return c->SetOptInContent(false); }, NS_OK, ContentAndBids, 10, 0},
      {"content off on CPC clears content bids", kSavedCpc,
       [](C* c) {
         // Bids start switched on, so the expected 0 shows that they were cleared along with
         // content and were not off from the beginning.
         static_cast<RyxCampaignItem*>(c->GetRawItem())->set_enable_content_bids(true);
         // Empties the mask after the preparation, so that 0x200 in the expected 0x210 has to come
         // from SetOptInContent itself.
         static_cast<RyxCampaignItem*>(c->GetRawItem())->set_field_mask(0);
         return c->SetOptInContent(false);
       },
       NS_OK, ContentAndBids, 0, 0x210},
      {"content on", kSavedCpm, [](C* c) { return c->SetOptInContent(true); }, NS_OK,
       ContentAndBids, 10, 0x10},
      {"content bids on CPM kept", kSavedCpm, [](C* c) { return c->SetEnableContentBids(true); },
       NS_OK, ContentAndBids, 10, 0},
      {"content bids on CPC set content", kUnsavedCpc,
       [](C* c) { return c->SetEnableContentBids(true); }, NS_OK, ContentAndBids, 11, 0x210},
      {"content bids off on CPM", kSavedCpm, [](C* c) { return c->SetEnableContentBids(false); },
       NS_OK, ContentAndBids, 10, 0x200},
      {"own search on CPM kept", kSavedCpm, [](C* c) { return c->SetOptInSearch(0); }, NS_OK,
       [](R r) { return r.opt_in_search(); }, 2, 0},
      {"search network on CPM kept", kUnsavedCpm, [](C* c) { return c->SetOptInSearch(1); }, NS_OK,
       [](R r) { return r.opt_in_search(); }, 2, 0},
      {"no search on CPM", kSavedCpm, [](C* c) { return c->SetOptInSearch(2); }, NS_OK,
       [](R r) { return r.opt_in_search(); }, 2, 0x20},
      {"own search on CPC", kSavedCpc, [](C* c) { return c->SetOptInSearch(0); }, NS_OK,
       [](R r) { return r.opt_in_search(); }, 0, 0x20},
      {"search 3 refused", kSavedCpc, [](C* c) { return c->SetOptInSearch(3); },
       NS_ERROR_INVALID_ARG, [](R r) { return r.opt_in_search(); }, 1, 0},
      {"search -1 refused", kSavedCpc, [](C* c) { return c->SetOptInSearch(-1); },
       NS_ERROR_INVALID_ARG, [](R r) { return r.opt_in_search(); }, 1, 0},
      {"status 6 refused", kSavedCpc, [](C* c) { return c->SetStatus(6); }, NS_ERROR_INVALID_ARG,
       [](R r) { return r.status(); }, 0, 0},
      {"status -1 refused", kUnsavedCpc, [](C* c) { return c->SetStatus(-1); },
       NS_ERROR_INVALID_ARG, [](R r) { return r.status(); }, 0, 0},
      {"status 51 refused", kUnsavedCpc, [](C* c) { return c->SetStatus(51); },
       NS_ERROR_INVALID_ARG, [](R r) { return r.status(); }, 0, 0},
      {"paused", kSavedCpc, [](C* c) { return c->SetStatus(3); }, NS_OK,
       [](R r) { return r.status(); }, 3, 0x40},
      {"scratchpad on a saved NORMAL campaign kept", kSavedCpc,
       [](C* c) { return c->SetStatus(50); }, NS_OK, [](R r) { return r.status(); }, 0, 0},
      {"scratchpad on an unsaved campaign", kUnsavedCpc, [](C* c) { return c->SetStatus(50); },
       NS_OK, [](R r) { return r.status(); }, 50, 0x40},
      {"scratchpad on a NEW row", kNewRowCpc, [](C* c) { return c->SetStatus(50); }, NS_OK,
       [](R r) { return r.status(); }, 50, 0x40},
      {"targeting on an unsaved campaign", kUnsavedCpc, [](C* c) { return c->SetTargeting(1); },
       NS_OK, [](R r) { return r.targeting(); }, 1, 0},
      {"targeting of a saved campaign", kSavedCpc, [](C* c) { return c->SetTargeting(1); },
       NS_ERROR_UNEXPECTED, [](R r) { return r.targeting(); }, 0, 0},
      {"targeting 2", kUnsavedCpc, [](C* c) { return c->SetTargeting(2); }, NS_ERROR_INVALID_ARG,
       [](R r) { return r.targeting(); }, 0, 0},
      {"targeting -1 reads as 65535", kUnsavedCpc, [](C* c) { return c->SetTargeting(-1); },
       NS_ERROR_INVALID_ARG, [](R r) { return r.targeting(); }, 0, 0},
      {"countries make the target plain", kSavedCpc,
       [](C* c) {
         // The flag is raised first, or the expected 0 would prove nothing. The mask is not
         // emptied here, and the case still expects 0x100 alone.
         static_cast<RyxCampaignItem*>(c->GetRawItem())->set_complex_geo_target(true);
         return c->SetCountries(u"DE,FR");
       },
       NS_OK, [](R r) { return r.complex_geo_target() ? 1 : 0; }, 0, 0x100},
      {"budget stored without a check", kSavedCpc, [](C* c) { return c->SetDailyBudget(-7); },
       NS_OK, [](R r) { return r.daily_budget(); }, -7, 0x2},
  };
  // A new campaign is made for each row, so no case sees the fields or mask bits of the one before
  // it, and rows can be added or moved freely.
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.what);
    nsCOMPtr<WRyxCampaignItem> campaign = InSituation(c.situation);
    EXPECT_EQ(c.result, c.call(campaign));
    EXPECT_EQ(c.value, c.field(*Raw(campaign)));
    EXPECT_EQ(c.mask, Raw(campaign)->field_mask());
  }
}

// Names go in as UTF-16, are kept as UTF-8 and are read back as UTF-16. The long name would show a
// fixed buffer on the way, and the broken last character shows what the conversion does with text
// that has no UTF-8 form.
TEST_F(CampaignObjectTest, TextsCrossTheBoundaryWhole) {
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(InsertCampaign(0));
  // A long name with a lone surrogate, which becomes U+FFFD.
  std::u16string name(5000, u'\u00e9');
  name.push_back(static_cast<char16_t>(0xD800));
  ASSERT_EQ(NS_OK, campaign->SetName(name));
  ASSERT_EQ(NS_OK, campaign->SetLanguages(u"de,fr"));
  // Each of the 5000 letters takes two bytes in UTF-8, which makes 10000, and the replacement
  // character takes three. The surrogate is thus replaced and not dropped.
  EXPECT_EQ(10000u + 3u, Raw(campaign)->name().size());
  EXPECT_EQ("\xEF\xBF\xBD", Raw(campaign)->name().substr(10000));
  nsString read;
  ASSERT_EQ(NS_OK, campaign->GetName(read));
  // Counted in UTF-16 units again: 5000 letters and one replacement character.
  EXPECT_EQ(5001u, read.size());
  EXPECT_EQ(u'\uFFFD', read.back());
  ASSERT_EQ(NS_OK, campaign->GetLanguages(read));
  EXPECT_EQ(u"de,fr", read);
  // The bits 0x1 and 0x80 left by the two setters; reading the texts back adds none.
  EXPECT_EQ(0x81u, Raw(campaign)->field_mask());
}

// The columns are wider than the 16-bit values the getters hand out. 65536 + 3 cut to 16 bits
// would be 3, a valid paused status, and 65536 would be 0, a valid search choice. The range check
// therefore has to come before the narrowing.
TEST_F(CampaignObjectTest, StoredValuesOutsideTheirRangeAreRefused) {
  int32_t id = InsertCampaign(0);
  struct Case {
    const char* column;
    int64_t value;
    bool status;  // else the search choice
  } cases[] = {
      {"status", 7, true},       {"status", -1, true},          {"status", 65536 + 3, true},
      {"optInSearch", 3, false}, {"optInSearch", 65536, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.column) + "=" + std::to_string(c.value));
    Exec("update campaigns set " + std::string(c.column) + " = " + std::to_string(c.value) +
         " where localid = " + std::to_string(id) + ";");
    // Loaded after the update, so that the object takes the bad value from the row.
    nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);
    // A marker that has to survive: a refused getter must not write to its out parameter.
    int16_t out = 1234;
    EXPECT_EQ(NS_ERROR_INVALID_ARG,
              c.status ? campaign->GetStatus(&out) : campaign->GetOptInSearch(&out));
    EXPECT_EQ(1234, out);
    // Puts both columns back to valid values, as each case spoils one of them and the reads after
    // the loop need a status in range.
    Exec("update campaigns set status = 0, optInSearch = 1;");
  }
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);
  int16_t out = -1;
  EXPECT_EQ(NS_OK, campaign->GetStatus(&out));
  EXPECT_EQ(0, out);
  EXPECT_EQ(NS_ERROR_NULL_POINTER, campaign->GetStatus(nullptr));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, campaign->GetIsCpm(nullptr));
}

// Follows the missing end date through the whole path: SetEndDate turns 0 into kNoEndDate, Add
// writes the row, and a second object loaded from that row works out the status.
TEST_F(CampaignObjectTest, AFarEndDateReadsBackAsActive) {
  // An end date set to "none" must not read back as an ended campaign.
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign();
  ASSERT_EQ(NS_OK, campaign->SetName(u"Summer"));
  ASSERT_EQ(NS_OK, campaign->SetEndDate(0));
  int32_t id = -1;
  ASSERT_EQ(NS_OK, campaign->Add(&id));
  ASSERT_GT(id, 0);
  nsCOMPtr<WRyxCampaignItem> reread = Campaign(id);
  int16_t status = -1;
  ASSERT_EQ(NS_OK, reread->GetStatus(&status));
  EXPECT_EQ(RyxCampaignItem::kStatusActive, status);
  // Looks at the column itself, so the test also fails if the active status came about with some
  // other date stored.
  EXPECT_EQ(RyxCampaignItem::kNoEndDate,
            Int("select endDate from campaigns where localid = " + std::to_string(id) + ";"));
}

// Among these statuses paused is kept and the others become 0. A start date of today or earlier
// becomes 0, while the later 20240701 stays. The mask follows from both: 0x4 for the start date,
// 0x40 for the status, 0x44 together. The last row is active already and still gets 0x40, and the
// scratchpad row, whose start is already 0, still gets 0x4.
TEST_F(CampaignObjectTest, ClipboardMutatePreparesAPastedCopy) {
  struct Case {
    int32_t status;
    int32_t start_date;
    int32_t want_status;
    int32_t want_start;
    FieldMask want_mask;
  } cases[] = {
      {RyxCampaignItem::kStatusPaused, 20240101, 3, 0, 0x4},
      {RyxCampaignItem::kStatusDeleted, 20240701, 0, 20240701, 0x40},
      {RyxCampaignItem::kStatusEnded, kToday, 0, 0, 0x44},
      {RyxCampaignItem::kStatusScratchpad, 0, 0, 0, 0x44},
      {RyxCampaignItem::kStatusActive, 20240614, 0, 0, 0x44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    nsCOMPtr<WRyxCampaignItem> campaign = Campaign(InsertCampaign(0));
    Raw(campaign)->set_status(c.status);
    Raw(campaign)->set_start_date(c.start_date);
    // The preparation above must not leave bits that would be taken for the work of
    // ClipboardMutate.
    Raw(campaign)->set_field_mask(0);
    ASSERT_EQ(NS_OK, campaign->ClipboardMutate());
    // The copy loses its campaign id whatever its status. That change adds no bit to the expected
    // masks.
    EXPECT_EQ(-1, Raw(campaign)->campaign_id());
    EXPECT_EQ(c.want_status, Raw(campaign)->status());
    EXPECT_EQ(c.want_start, Raw(campaign)->start_date());
    EXPECT_EQ(c.want_mask, Raw(campaign)->field_mask());
  }
}

// Statuses 0, 3 and 50 can be deleted, while 1, 2, 4 and 5 cannot. The two rows with status 4
// differ only in state: NORMAL is refused and NEW is allowed, so a new row is deletable in spite
// of its status.
TEST_F(CampaignObjectTest, DeletableByStatusOrNewRow) {
  struct Case {
    int32_t status;
    State state;
    bool deletable;
  } cases[] = {
      {0, NORMAL, true},  {3, NORMAL, true},  {50, NORMAL, true}, {1, NORMAL, false},
      {2, NORMAL, false}, {4, NORMAL, false}, {5, NORMAL, false}, {4, NEW, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + "/" + std::to_string(c.state));
    nsCOMPtr<WRyxCampaignItem> campaign = Campaign();
    Raw(campaign)->set_status(c.status);
    Raw(campaign)->set_state(c.state);
    // Starts as the opposite of the expected answer, so a getter that returns NS_OK without
    // writing fails.
    bool deletable = !c.deletable;
    ASSERT_EQ(NS_OK, campaign->GetDeletable(&deletable));
    EXPECT_EQ(c.deletable, deletable);
  }
}

// The state alone does not decide: NORMAL is allowed on an unsaved campaign and refused on a saved
// one. Of the saved rows, NEW and PROPOSED_NEW are allowed. SetStatus(50) in the setter test
// follows the same line.
TEST_F(CampaignObjectTest, ScratchpadOnlyForCampaignsNotOnTheService) {
  struct Case {
    State state;
    bool saved;
    bool can;
  } cases[] = {{NORMAL, false, true}, {NEW, true, true},      {PROPOSED_NEW, true, true},
               {NORMAL, true, false}, {IS_EDIT, true, false}, {DELETED, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    nsCOMPtr<WRyxCampaignItem> campaign =
        c.saved ? Campaign(InsertCampaign(0, c.state)) : Campaign();
    bool can = !c.can;
    ASSERT_EQ(NS_OK, campaign->GetCanMakeScratchpad(&can));
    EXPECT_EQ(c.can, can);
  }
}

// Both conditions are needed for a saved campaign. The plain one has an ad group but is NORMAL,
// and created_empty is NEW but has no children; neither warns. A negative keyword counts as a
// child just as an ad group does. An unsaved campaign warns too.
TEST_F(CampaignObjectTest, WarnBeforeDeletingLocalCreationsWithChildren) {
  int32_t plain = InsertCampaign(0);
  InsertAdGroup(plain, "kept");
  int32_t created = InsertCampaign(0, NEW);
  int32_t created_empty = InsertCampaign(0, NEW);
  int32_t created_with_negative = InsertCampaign(0, NEW);
  InsertAdGroup(created, "child", NEW);
  InsertCampaignNegativeKeyword(created_with_negative, "free");
  struct Case {
    int32_t id;
    bool warn;
  } cases[] = {{plain, false},
               {created, true},
               {created_empty, false},
               {created_with_negative, true},
               {-1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The id -1 stands for a campaign that has no row.
    nsCOMPtr<WRyxCampaignItem> campaign = c.id == -1 ? Campaign() : Campaign(c.id);
    bool warn = !c.warn;
    ASSERT_EQ(NS_OK, campaign->GetWarnBeforeDeletion(&warn));
    EXPECT_EQ(c.warn, warn);
  }
}

// Negative keywords and negative websites come from two separate calls. The row marked DELETED
// stays out of the list and the NEW one is in it.
TEST_F(CampaignObjectTest, NegativeListsHoldTheCurrentRowsInOrder) {
  int32_t id = InsertCampaign(0);
  int32_t first = InsertCampaignNegativeKeyword(id, "cheap");
  InsertCampaignNegativeKeyword(id, "gone", DELETED);
  int32_t second = InsertCampaignNegativeKeyword(id, "used", NEW);
  int32_t site = InsertCampaignNegativeWebsite(id, "spam.example");
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);

  uint32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(NS_OK, campaign->GetNegativeLocalIds(&count, &ids));
  // The order the store's statement gives; as a set, the current rows.
  std::vector<int32_t> got = TakeIds(count, ids);
  // Asks the store for the same ids directly and compares the order before sorting, as no fixed
  // order is written into the test.
  std::vector<int32_t> store_order;
  statements()->GetContainedIdsCampaignNegative(id, &store_order, false);
  EXPECT_EQ(store_order, got);
  // Sorting makes the second comparison independent of the store's order. The expected pair is
  // written in order of insertion, which is ascending by id.
  std::sort(got.begin(), got.end());
  EXPECT_EQ((std::vector<int32_t>{first, second}), got);
  ASSERT_EQ(NS_OK, campaign->GetNegativeWebsiteLocalIds(&count, &ids));
  EXPECT_EQ((std::vector<int32_t>{site}), TakeIds(count, ids));

  nsCOMPtr<WRyxCampaignItem> empty = Campaign(InsertCampaign(0));
  count = 9;
  // A pointer that is not null and must not be followed. It has to be replaced by null when the
  // list is empty, or the caller would be left with a stale address.
  ids = reinterpret_cast<int32_t*>(&count);
  ASSERT_EQ(NS_OK, empty->GetNegativeWebsiteLocalIds(&count, &ids));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, ids);
  EXPECT_EQ(NS_ERROR_NULL_POINTER, empty->GetNegativeLocalIds(nullptr, &ids));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, empty->GetNegativeLocalIds(&count, nullptr));
}

// The rows are chosen so that each filter removes a different part of the same four ad groups. The
// expected lists are ordered by name: bravo is inserted before Alpha and still comes after it.
TEST_F(CampaignObjectTest, AdGroupListFollowsTheFilter) {
  int32_t id = InsertCampaign(0);
  int32_t other = InsertCampaign(0);
  int32_t bravo = InsertAdGroup(id, "bravo");
  int32_t alpha = InsertAdGroup(id, "Alpha");
  int32_t deleted = InsertAdGroup(id, "charlie", NORMAL, 0, 0, RyxAdGroupItem::kStatusDeleted);
  // Deleted like charlie, but given a change count below. That difference alone decides whether
  // exclude_hidden drops it.
  int32_t deleted_changed =
      InsertAdGroup(id, "delta", NORMAL, 0, 0, RyxAdGroupItem::kStatusDeleted);
  Exec("update adgroups set changeCount = 1 where localid = " + std::to_string(deleted_changed) +
       ";");
  // Neither this row nor the one of the other campaign appears in a list below, not even in the
  // unfiltered one.
  InsertAdGroup(id, "edited base", EDITED);
  InsertAdGroup(other, "elsewhere");
  // From here on the two live ad groups get opposite gaps. Alpha has a positive keyword, but its
  // one creative is disabled; bravo has a usable creative, but its one keyword is negative.
  InsertKeyword(alpha, "shoes");
  int32_t negative = InsertKeyword(bravo, "cheap");
  Exec("update keywords set negative = 1 where localid = " + std::to_string(negative) + ";");
  InsertCreative(bravo, "Shoes");
  InsertCreative(alpha, "Gone", NORMAL, RyxCreativeItem::STATUS_DISABLED);

  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);
  auto row = [](int32_t local_id, const char* name) {
    return std::to_string(local_id) + ":" + name;
  };
  const std::vector<std::string> all = {row(alpha, "Alpha"), row(bravo, "bravo"),
                                        row(deleted, "charlie"), row(deleted_changed, "delta")};
  // A null filter and an empty bag both mean no condition, and deleted ad groups are then listed
  // too.
  EXPECT_EQ(all, AdGroupList(campaign, nullptr));
  EXPECT_EQ(all, AdGroupList(campaign, Filter({})));

  const std::vector<std::string> live = {row(alpha, "Alpha"), row(bravo, "bravo")};
  EXPECT_EQ(live, AdGroupList(campaign, Filter({"exclude_deleted"})));
  // The deleted condition wins over the hidden one, which then adds nothing
  // to the text.
  EXPECT_EQ(live, AdGroupList(campaign, Filter({"exclude_deleted", "exclude_hidden"})));
  // Compares the query texts and not just the rows, as equal rows would not show a second,
  // needless condition.
  EXPECT_EQ(WRyxCampaignItem::BuildAdGroupsQuery(Filter({"exclude_deleted"}), true, "*", "?"),
            WRyxCampaignItem::BuildAdGroupsQuery(Filter({"exclude_deleted", "exclude_hidden"}),
                                                 true, "*", "?"));

  // Without the preference deleted ad groups are hidden unless changed.
  const std::vector<std::string> shown = {row(alpha, "Alpha"), row(bravo, "bravo"),
                                          row(deleted_changed, "delta")};
  EXPECT_EQ(shown, AdGroupList(campaign, Filter({"exclude_hidden"})));
  // The same campaign object gives a longer list after the preference changes, so the setting has
  // to be looked up per listing and not kept from an earlier one.
  SetHideDeletedPref(false);
  EXPECT_EQ(all, AdGroupList(campaign, Filter({"exclude_hidden"})));
  SetHideDeletedPref(true);
  EXPECT_EQ(shown, AdGroupList(campaign, Filter({"exclude_hidden"})));

  EXPECT_EQ((std::vector<std::string>{row(alpha, "Alpha")}),
            AdGroupList(campaign, Filter({"exclude_no_positive_keywords"})));
  EXPECT_EQ((std::vector<std::string>{row(bravo, "bravo")}),
            AdGroupList(campaign, Filter({"exclude_no_creatives"})));
  // The conditions add up: Alpha fails for its creative and bravo for its keyword, so nothing is
  // left.
  EXPECT_TRUE(
      AdGroupList(campaign, Filter({"exclude_no_creatives", "exclude_no_positive_keywords"}))
          .empty());
}

// The proposal sits in a row of its own beside the ad group it changes. What the list shows for
// that pair depends on the account's update mark, which the test switches between two listings of
// the same campaign.
TEST_F(CampaignObjectTest, PendingProposalsGiveTheProposedNamesInTheirOrder) {
  int32_t id = InsertCampaign(0);
  int32_t first = InsertAdGroup(id, "aaa");
  int32_t second = InsertAdGroup(id, "bbb");
  // A proposal renames the first ad group after the second.
  RyxAdGroupItem proposal;
  proposal.set_local_id(first);
  // Fills the proposal from the stored ad group first, so that it differs from it in name and
  // state alone.
  ASSERT_TRUE(proposal.FillFromLocalId(statements()));
  proposal.set_name("zzz");
  proposal.set_state(PROPOSED_IS_EDIT);
  int32_t proposal_id = proposal.Insert(statements());
  ASSERT_GT(proposal_id, 0);
  // Ties the proposal's row to the ad group it renames.
  proposal.AddOrUpdateDelta(statements(), first, -1, proposal_id);
  int32_t proposed_new = InsertAdGroup(id, "mmm", PROPOSED_NEW);

  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);
  auto row = [](int32_t local_id, const char* name) {
    return std::to_string(local_id) + ":" + name;
  };
  // Not pending (a refresh's mark): the rows' own names.
  db_->mutable_account()->set_has_updates(UPDATES_RECENT);
  // The name zzz is missing here, yet the ad group proposed as new is already listed.
  EXPECT_EQ(
      (std::vector<std::string>{row(first, "aaa"), row(second, "bbb"), row(proposed_new, "mmm")}),
      AdGroupList(campaign, nullptr));
  SetProposalsPending();
  // The renamed entry keeps the id of the first ad group, not proposal_id, but takes the proposed
  // name and is sorted by it, so it moves from the first place to the last.
  EXPECT_EQ(
      (std::vector<std::string>{row(second, "bbb"), row(proposed_new, "mmm"), row(first, "zzz")}),
      AdGroupList(campaign, nullptr));
}

// Three kinds of failure: a missing out parameter, no memory for the copies, and no file to ask.
// In the last two the count has to be reset to 0, so a caller that reads it finds an empty list.
TEST_F(CampaignObjectTest, AdGroupListFailures) {
  int32_t id = InsertCampaign(0);
  InsertAdGroup(id, "one");
  InsertAdGroup(id, "two");
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);
  int32_t* ids = nullptr;
  PRUnichar** names = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(NS_ERROR_NULL_POINTER, campaign->GetAdGroupLocalIds(nullptr, nullptr, &names, &count));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, campaign->GetAdGroupLocalIds(nullptr, &ids, nullptr, &count));
  EXPECT_EQ(NS_ERROR_NULL_POINTER, campaign->GetAdGroupLocalIds(nullptr, &ids, &names, nullptr));

  // Each allocation of the copies in turn fails (ids, name array, first and
  // second name): nothing is handed out and the partial copies are freed.
  for (uint32_t n = 1; n <= 4; ++n) {
    SCOPED_TRACE(n);
    // Armed again on each round, directly before the call. Two ad groups make four allocations:
    // one id array, one name array and two names. The loop's limit of 4 depends on that number of
    // rows.
    nsMemory::FailNthAllocationForTesting(n);
    count = 7;
    EXPECT_EQ(NS_ERROR_OUT_OF_MEMORY, campaign->GetAdGroupLocalIds(nullptr, &ids, &names, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, ids);
    EXPECT_EQ(nullptr, names);
  }
  // Switches the forced failure off, so that it cannot strike in the part below.
  nsMemory::FailNthAllocationForTesting(0);

  // Without an account file the query cannot be prepared.
  db_->Detach();
  count = 7;
  EXPECT_EQ(NS_ERROR_FAILURE, campaign->GetAdGroupLocalIds(nullptr, &ids, &names, &count));
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, ids);
}

// Another process holds the account file's exclusive lock past the busy
// wait: the listing fails with nothing handed out, and the cause is kept
// as the store's busy file, for the caller to tell.
TEST_F(CampaignObjectTest, AnAdGroupListTheFileRefusesKeepsTheStoresCause) {
  int32_t id = InsertCampaign(0);
  InsertAdGroup(id, "one");
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(id);
  // Waits at most 50 milliseconds for the lock, which keeps the test short while still going
  // through the busy wait.
  sqlite3_busy_timeout(file(), 50);
  // SQLite's file locks work between connections, so a second connection in this process can play
  // the other process.
  sqlite3* other = nullptr;
  ASSERT_EQ(SQLITE_OK,
            sqlite3_open(std::string(db_->MakeDbPath(item_objects::kCustomerId)).c_str(), &other));
  // Clears earlier refusals, so the cause read below belongs to this listing.
  db_->ForgetRefusals();
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "begin exclusive;", nullptr, nullptr, nullptr));
  int32_t* ids = nullptr;
  PRUnichar** names = nullptr;
  uint32_t count = 7;
  // The result and the cause are saved first and checked after the lock is released and the second
  // connection closed, so a failed expectation leaves no lock behind.
  const nsresult rv = campaign->GetAdGroupLocalIds(nullptr, &ids, &names, &count);
  const int failure = db_->store_failure();
  sqlite3_exec(other, "rollback;", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(NS_ERROR_FAILURE, rv);
  EXPECT_EQ(0u, count);
  EXPECT_EQ(nullptr, ids);
  EXPECT_EQ(nullptr, names);
  // The low byte is SQLite's primary result code. An extended code such as 261, which is 5 + 256,
  // is so reduced to 5, SQLITE_BUSY.
  EXPECT_EQ(SQLITE_BUSY, failure & 0xff);

  // The lock gone, the same list comes.
  db_->ForgetRefusals();
  EXPECT_EQ(1u, AdGroupList(campaign, nullptr).size());
  // A listing that succeeds records no failure of its own.
  EXPECT_EQ(0, db_->store_failure());
}

// The query text takes its campaign id as a piece of SQL. Elsewhere that is a placeholder, here it
// is the outer query's column pr.localid, which ties the inner query to each campaign in turn.
TEST_F(CampaignObjectTest, AdGroupsQueryServesAsASubquery) {
  // The campaign list wraps the text in an exists over its own campaigns.
  int32_t with = InsertCampaign(0);
  int32_t without = InsertCampaign(0);
  InsertAdGroup(with, "x");
  // The second campaign's one ad group is deleted, so the filter leaves its exists empty and the
  // campaign drops out.
  InsertAdGroup(without, "y", NORMAL, 0, 0, RyxAdGroupItem::kStatusDeleted);
  std::string sql =
      "select pr.localid from campaigns pr where 1 and exists (" +
      WRyxCampaignItem::BuildAdGroupsQuery(Filter({"exclude_deleted"}), false, "*", "pr.localid") +
      ") order by pr.localid;";
  // Reads a single value, and the campaign inserted first sorts first. This line alone would also
  // pass if both campaigns came back; the count below rules that out.
  EXPECT_EQ(with, Int(sql));
  // Cuts off the closing semicolon, which must not stand inside the parentheses of a subquery.
  EXPECT_EQ(1, Int("select count(*) from (" + sql.substr(0, sql.size() - 1) + ");"));
}

}  // namespace
