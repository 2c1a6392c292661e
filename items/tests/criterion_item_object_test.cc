// The scriptable keyword and website on real account files: the criterion
// methods they share, what each kind makes of the effective text and match
// type, the parent flags, the clipboard rule and deletability.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "items/tests/item_object_fixture.h"

namespace {

using item_objects::ItemObjectTest;

// The tests run on one keyword and one website in the same ad group, mostly through the criterion
// interface that both answer. Criterion hands out a fresh object for either row, and Raw reaches
// the native item for checks of stored values, state and field mask. Sharing one parent lets both
// kinds use the same expected ad group id.
class CriterionObjectTest : public ItemObjectTest {
 protected:
  void SetUp() override {
    ItemObjectTest::SetUp();
    campaign_ = InsertCampaign(0);
    ad_group_ = InsertAdGroup(campaign_, "shoes", NORMAL, 100000);
    keyword_ = InsertKeyword(ad_group_, "red shoes");
    website_ = InsertWebsite(ad_group_, "news.example");
  }

  // Only the part common to both kinds is reached this way. A caller that needs the text, url or
  // match type casts further and must know which kind it holds.
  static AbstractCriterionItem* Raw(WIRyxDbItem* object) {
    return static_cast<AbstractCriterionItem*>(object->GetRawItem());
  }

  // The keyword's or the website's object as the negatives tab hands it
  // out: through WIRyxCriterionItem alone.
  nsCOMPtr<WIRyxCriterionItem> Criterion(bool keyword) {
    nsCOMPtr<WIRyxDbItem> object;
    if (keyword) {
      // The pointer returned by Keyword is a temporary that drops its reference at the end of this
      // statement. The assignment takes a reference of its own first, so the object survives.
      object = Keyword(keyword_).get();
    } else {
      object = Website(website_).get();
    }
    // The interface is asked for through QueryInterface and not by a cast, so the helper also
    // depends on both kinds answering WIRyxCriterionItem.
    return do_QueryInterface<WIRyxCriterionItem>(object);
  }

  int32_t campaign_ = -1;
  int32_t ad_group_ = -1;
  int32_t keyword_ = -1;
  int32_t website_ = -1;
};

TEST_F(CriterionObjectTest, SettersThroughTheCriterionInterface) {
  struct Case {
    const char* what;
    bool keyword;  // else the website
    std::function<nsresult(WIRyxCriterionItem*)> call;
    nsresult result;
    std::function<std::string(const AbstractCriterionItem&)> field;
    // An empty value stands for the id of the fixture's ad group, which is not known when the
    // table is written. No row can therefore use this table to expect an empty text.
    std::string value;
    FieldMask mask;
  };
  using W = WIRyxCriterionItem;
  using R = const AbstractCriterionItem&;
  // These readers cast without a check, so a row using text or match must have keyword set to
  // true, and one using url must have it false.
  auto text = [](R r) { return static_cast<const RyxKeywordItem&>(r).text(); };
  auto url = [](R r) { return static_cast<const RyxWebsiteItem&>(r).url(); };
  auto match = [](R r) {
    return std::to_string(static_cast<const RyxKeywordItem&>(r).match_type());
  };
  // Bits depend on the kind: 0x20 is the match type of a keyword but the url of a website. Match
  // type 7 shows the other difference. The keyword refuses it, while the website answers NS_OK and
  // changes nothing, so code that treats both alike need not ask for the kind first.
  const Case cases[] = {
      {"keyword effective text", true, [](W* w) { return w->SetEffectiveText(u"blue shoes"); },
       NS_OK, text, "blue shoes", 0x10},
      {"website effective text", false, [](W* w) { return w->SetEffectiveText(u"blog.example"); },
       NS_OK, url, "blog.example", 0x20},
      {"keyword match type", true, [](W* w) { return w->SetEffectiveMatchType(2); }, NS_OK, match,
       "2", 0x20},
      {"keyword match type 7", true, [](W* w) { return w->SetEffectiveMatchType(7); },
       NS_ERROR_INVALID_ARG, match, "0", 0},
      {"keyword match type -1", true, [](W* w) { return w->SetEffectiveMatchType(-1); },
       NS_ERROR_INVALID_ARG, match, "0", 0},
      {"website ignores a match type", false, [](W* w) { return w->SetEffectiveMatchType(7); },
       NS_OK, url, "news.example", 0},
      {"destination URL", false,
       [](W* w) { return w->SetDestinationUrl(u"http://shoes.example/?q=\u00e9"); }, NS_OK,
       [](R r) { return r.destination_url(); }, "http://shoes.example/?q=\xC3\xA9", 0x1},
      {"exemption request", true, [](W* w) { return w->SetExemptionRequest(u"brand name"); }, NS_OK,
       [](R r) { return r.exemption_request(); }, "brand name", 0x2},
      {"paused", false, [](W* w) { return w->SetPaused(true); }, NS_OK,
       [](R r) { return std::to_string(r.paused()); }, "1", 0x4},
      {"negative has no bit", true, [](W* w) { return w->SetNegative(true); }, NS_OK,
       [](R r) { return std::to_string(r.negative()); }, "1", 0},
      {"service ad group has no bit", true, [](W* w) { return w->SetAdGroupId(77); }, NS_OK,
       [](R r) { return std::to_string(r.ad_group_id()); }, "77", 0},
      {"service campaign has no bit", false, [](W* w) { return w->SetCampaignId(66); }, NS_OK,
       [](R r) { return std::to_string(r.campaign_id()); }, "66", 0},
      {"ad group 0 refused", true, [](W* w) { return w->SetLocalAdGroupId(0); },
       NS_ERROR_INVALID_ARG, [](R r) { return std::to_string(r.local_ad_group_id()); }, "", 0},
      {"ad group -1 refused", false, [](W* w) { return w->SetLocalAdGroupId(-1); },
       NS_ERROR_INVALID_ARG, [](R r) { return std::to_string(r.local_ad_group_id()); }, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new object for each row, so that neither values nor mask bits carry over from the row
    // before.
    nsCOMPtr<WIRyxCriterionItem> criterion = Criterion(c.keyword);
    // For the two refused ad group rows this becomes the parent's real id, so they prove that the
    // old parent is kept and not merely that some id is there.
    std::string want = c.value.empty() ? std::to_string(ad_group_) : c.value;
    EXPECT_EQ(c.result, c.call(criterion));
    EXPECT_EQ(want, c.field(*Raw(criterion)));
    EXPECT_EQ(c.mask, Raw(criterion)->field_mask());
  }
}

TEST_F(CriterionObjectTest, EffectiveTextAndMatchTypeByKind) {
  nsCOMPtr<WIRyxCriterionItem> keyword = Criterion(true);
  nsCOMPtr<WIRyxCriterionItem> website = Criterion(false);
  nsString text;
  ASSERT_EQ(NS_OK, keyword->GetEffectiveText(text));
  EXPECT_EQ(u"red shoes", text);
  ASSERT_EQ(NS_OK, website->GetEffectiveText(text));
  EXPECT_EQ(u"news.example", text);
  int16_t match = -1;
  ASSERT_EQ(NS_OK, keyword->GetEffectiveMatchType(&match));
  EXPECT_EQ(RyxKeywordItem::MATCH_BROAD, match);
  ASSERT_EQ(NS_OK, website->GetEffectiveMatchType(&match));
  // A website has no match type to store and reports 3. As a keyword's stored match type, 3 is
  // refused in the next test, so the answer cannot be confused with that of a keyword.
  EXPECT_EQ(3, match);
  // The output pointer is checked even for the kind whose answer is fixed.
  EXPECT_EQ(NS_ERROR_NULL_POINTER, website->GetEffectiveMatchType(nullptr));
  int64_t id = 0;
  ASSERT_EQ(NS_OK, website->GetCriterionId(&id));
  EXPECT_EQ(Raw(website)->criterion_id(), id);
  EXPECT_GT(id, 0);
}

TEST_F(CriterionObjectTest, StoredMatchTypeOutsideItsRangeIsRefused) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  // 3 and -2 are plainly out of range. The large values look valid once cut to 16 bits: 65536
  // becomes 0 and 65538 becomes 2. The range check therefore has to see the full stored number
  // before it is narrowed.
  for (int64_t stored : {3, -2, 65536, 65538}) {
    SCOPED_TRACE(stored);
    Exec("update keywords set matchType = " + std::to_string(stored) + ";");
    // The object holds a copy of the row's fields, so it must be pointed at the row again to pick
    // up the value just written. Without this it would go on answering from the earlier fill.
    ASSERT_EQ(NS_OK, keyword->SetLocalId(keyword_));
    int16_t read = 55;
    EXPECT_EQ(NS_ERROR_INVALID_ARG, keyword->GetMatchType(&read));
    // Both getters have to refuse, and neither may write: read is still 55 after the two calls.
    EXPECT_EQ(NS_ERROR_INVALID_ARG, keyword->GetEffectiveMatchType(&read));
    EXPECT_EQ(55, read);
  }
}

TEST_F(CriterionObjectTest, ParentsChooseWhetherItIsACampaignNegative) {
  for (bool is_keyword : {true, false}) {
    SCOPED_TRACE(is_keyword);
    nsCOMPtr<WIRyxCriterionItem> criterion = Criterion(is_keyword);
    bool flag = true;
    // 7 is a plain number here, not an id returned by an insert. The setters work on the object
    // alone and the test never stores it.
    ASSERT_EQ(NS_OK, criterion->SetLocalCampaignId(7));
    ASSERT_EQ(NS_OK, criterion->GetCampaignNegative(&flag));
    EXPECT_TRUE(flag);
    // LocalParentId follows the flag: it gives the campaign while the item is a campaign negative,
    // and the ad group once SetLocalAdGroupId has cleared the flag.
    EXPECT_EQ(7, Raw(criterion)->LocalParentId());
    ASSERT_EQ(NS_OK, criterion->SetLocalAdGroupId(ad_group_));
    ASSERT_EQ(NS_OK, criterion->GetCampaignNegative(&flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(ad_group_, Raw(criterion)->LocalParentId());
    // The flag is raised again first so that the next call has something to clear. A campaign id
    // of -1 is accepted and means no campaign parent, unlike an ad group id of -1, which is
    // refused.
    ASSERT_EQ(NS_OK, criterion->SetLocalCampaignId(7));
    ASSERT_EQ(NS_OK, criterion->SetLocalCampaignId(-1));
    ASSERT_EQ(NS_OK, criterion->GetCampaignNegative(&flag));
    EXPECT_FALSE(flag);
    // A refused ad group keeps the flag as it was.
    ASSERT_EQ(NS_OK, criterion->SetCampaignNegative(true));
    // The ad group setter must check its argument before it touches the flag. Clearing first and
    // refusing afterwards would turn a campaign negative into an ad group's criterion on a failed
    // call.
    EXPECT_EQ(NS_ERROR_INVALID_ARG, criterion->SetLocalAdGroupId(0));
    ASSERT_EQ(NS_OK, criterion->GetCampaignNegative(&flag));
    EXPECT_TRUE(flag);
    // Neither the parent setters nor SetCampaignNegative mark a field, so moving an item cannot be
    // recognised from its mask.
    EXPECT_EQ(0u, Raw(criterion)->field_mask());
  }
}

TEST_F(CriterionObjectTest, CampaignNegativeMadeThroughTheObjectIsStoredUnderItsCampaign) {
  nsCOMPtr<WRyxKeywordItem> negative = Keyword();
  // Setting the campaign is what makes this a campaign negative, as the test above shows.
  // SetNegative on the next line sets a separate flag, and SetCampaignNegative is not needed.
  ASSERT_EQ(NS_OK, negative->SetLocalCampaignId(campaign_));
  ASSERT_EQ(NS_OK, negative->SetNegative(true));
  ASSERT_EQ(NS_OK, negative->SetText(u"cheap"));
  int32_t id = -1;
  ASSERT_EQ(NS_OK, negative->Add(&id));
  ASSERT_GT(id, 0);
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign(campaign_);
  uint32_t count = 0;
  int32_t* ids = nullptr;
  ASSERT_EQ(NS_OK, campaign->GetNegativeLocalIds(&count, &ids));
  // The list holds exactly the new id. The keyword and website from SetUp belong to the ad group
  // and do not appear.
  EXPECT_EQ((std::vector<int32_t>{id}), item_objects::TakeIds(count, ids));
}

TEST_F(CriterionObjectTest, KeywordBidsAndWebsiteBidsTakeAnyValue) {
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  nsCOMPtr<WRyxWebsiteItem> website = Website(website_);
  // Zero and negative bids are taken as they are. 1 << 40 is 1099511627776, which needs more than
  // 32 bits, so it comes back whole only if no step narrows it. The shift starts from an int64_t
  // because shifting a 32-bit int that far is undefined.
  for (int64_t bid : {int64_t{0}, int64_t{-5}, int64_t{1} << 40}) {
    ASSERT_EQ(NS_OK, keyword->SetMaxCpc(bid));
    ASSERT_EQ(NS_OK, website->SetMaxCpm(bid));
    int64_t read = 1;
    ASSERT_EQ(NS_OK, keyword->GetMaxCpc(&read));
    EXPECT_EQ(bid, read);
    ASSERT_EQ(NS_OK, website->GetMaxCpm(&read));
    EXPECT_EQ(bid, read);
  }
  // The same objects were written three times, and a repeated write sets the same bit again, so
  // one bit is left.
  EXPECT_EQ(RyxKeywordItem::kMaxCpcField, Raw(keyword)->field_mask());
  EXPECT_EQ(RyxWebsiteItem::kMaxCpmField, Raw(website)->field_mask());
}

TEST_F(CriterionObjectTest, ClipboardMutatePreparesAPastedCopy) {
  // Every column set here differs from what a pasted copy should have, except matchType, which is
  // set to 1 to show that it is carried over. The update has no where clause, so it must come
  // before the object is filled.
  Exec("update keywords set paused = 1, status = 4, minCpc = 90000, matchType = 1;");
  Exec("update websites set paused = 1, status = 2;");
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword(keyword_);
  // Proves that the update reached the object. Without it the later check that paused is false
  // could pass on a row that was never paused.
  ASSERT_TRUE(static_cast<RyxKeywordItem*>(keyword->GetRawItem())->paused());
  ASSERT_EQ(NS_OK, keyword->ClipboardMutate());
  RyxKeywordItem* k = static_cast<RyxKeywordItem*>(keyword->GetRawItem());
  // The copy loses what ties it to the original row's life on the service: its criterion id
  // becomes -1, its status normal, and its minimum bid of 90000 drops to 0.
  EXPECT_EQ(-1, k->criterion_id());
  EXPECT_EQ(AbstractCriterionItem::STATUS_NORMAL, k->status());
  EXPECT_FALSE(k->paused());
  EXPECT_EQ(0, k->min_cpc());
  EXPECT_EQ("red shoes", k->text());
  EXPECT_EQ(1, k->match_type());
  // The update above left the bid alone, so 250000 is what the row already held. What the user
  // entered, meaning text, match type, bid and parent, goes along with the copy.
  EXPECT_EQ(250000, k->max_cpc());
  EXPECT_EQ(ad_group_, k->local_ad_group_id());
  // 0x4 is the bit SetPaused sets in the setter table. The cleared id, status and minimum bid
  // leave no mark.
  EXPECT_EQ(0x4u, k->field_mask());

  // The website follows the same rule with its own fields: the url and the bid stay, and the pause
  // is lifted with the same bit.
  nsCOMPtr<WRyxWebsiteItem> website = Website(website_);
  ASSERT_EQ(NS_OK, website->ClipboardMutate());
  RyxWebsiteItem* w = static_cast<RyxWebsiteItem*>(website->GetRawItem());
  EXPECT_EQ(-1, w->criterion_id());
  EXPECT_EQ(AbstractCriterionItem::STATUS_NORMAL, w->status());
  EXPECT_FALSE(w->paused());
  EXPECT_EQ("news.example", w->url());
  EXPECT_EQ(900000, w->max_cpm());
  EXPECT_EQ(0x4u, w->field_mask());
}

TEST_F(CriterionObjectTest, DeletableUnlessGone) {
  // Only the two states of an item that is already gone stop a deletion. An edited or newly
  // created item can still be deleted.
  struct Case {
    State state;
    bool deletable;
  } cases[] = {
      {NORMAL, true}, {IS_EDIT, true}, {NEW, true}, {DELETED, false}, {NO_LONGER_ON_SERVER, false}};
  for (const Case& c : cases) {
    for (bool keyword : {true, false}) {
      SCOPED_TRACE(std::to_string(c.state) + (keyword ? " keyword" : " website"));
      nsCOMPtr<WIRyxCriterionItem> criterion = Criterion(keyword);
      // The state is changed in the object alone while the row keeps its own, so GetDeletable is
      // seen to judge by the item in memory and not by a new look at the database.
      Raw(criterion)->set_state(c.state);
      // The answer starts out wrong, so a call that returned NS_OK without writing it would fail.
      bool deletable = !c.deletable;
      ASSERT_EQ(NS_OK, criterion->GetDeletable(&deletable));
      EXPECT_EQ(c.deletable, deletable);
    }
  }
}

}  // namespace

namespace {

using TextSetterTest = item_objects::ItemObjectTest;

// The caller names the item type and nothing checks it: R must be the type the object was built
// over.
template <class R>
R* RawOf(WIRyxDbItem* object) {
  return static_cast<R*>(object->GetRawItem());
}

// Every text setter refuses a text the service's XML cannot carry and leaves
// the item as it was; the same text without the character is taken.
TEST_F(TextSetterTest, TextSettersRefuseWhatXmlCannotCarry) {
  // The two functions of a row belong together: stored must read the very field that set writes,
  // on the same object.
  struct Case {
    const char* what;
    std::function<nsresult(const nsAString&)> set;
    std::function<std::string()> stored;
  };
  // One blank object of each kind serves the whole table, captured by reference, so the objects
  // must outlive it. Sharing does no harm because each row first writes its own field and reads no
  // other.
  nsCOMPtr<WRyxCampaignItem> campaign = Campaign();
  nsCOMPtr<WRyxAdGroupItem> ad_group = AdGroup();
  nsCOMPtr<WRyxKeywordItem> keyword = Keyword();
  nsCOMPtr<WRyxWebsiteItem> website = Website();
  nsCOMPtr<WRyxCreativeItem> creative = Creative();
  const Case cases[] = {
      {"campaign name", [&](const nsAString& t) { return campaign->SetName(t); },
       [&] { return RawOf<RyxCampaignItem>(campaign)->name(); }},
      {"campaign languages", [&](const nsAString& t) { return campaign->SetLanguages(t); },
       [&] { return RawOf<RyxCampaignItem>(campaign)->languages(); }},
      {"campaign countries", [&](const nsAString& t) { return campaign->SetCountries(t); },
       [&] { return RawOf<RyxCampaignItem>(campaign)->countries(); }},
      {"ad group name", [&](const nsAString& t) { return ad_group->SetName(t); },
       [&] { return RawOf<RyxAdGroupItem>(ad_group)->name(); }},
      {"keyword text", [&](const nsAString& t) { return keyword->SetText(t); },
       [&] { return RawOf<RyxKeywordItem>(keyword)->text(); }},
      {"keyword url", [&](const nsAString& t) { return keyword->SetDestinationUrl(t); },
       [&] { return RawOf<RyxKeywordItem>(keyword)->destination_url(); }},
      {"keyword exemption", [&](const nsAString& t) { return keyword->SetExemptionRequest(t); },
       [&] { return RawOf<RyxKeywordItem>(keyword)->exemption_request(); }},
      {"website url", [&](const nsAString& t) { return website->SetUrl(t); },
       [&] { return RawOf<RyxWebsiteItem>(website)->url(); }},
      {"website destination", [&](const nsAString& t) { return website->SetDestinationUrl(t); },
       [&] { return RawOf<RyxWebsiteItem>(website)->destination_url(); }},
      {"headline", [&](const nsAString& t) { return creative->SetHeadline(t); },
       [&] { return RawOf<RyxCreativeItem>(creative)->headline(); }},
      {"line 1", [&](const nsAString& t) { return creative->SetDescription1(t); },
       [&] { return RawOf<RyxCreativeItem>(creative)->description1(); }},
      {"line 2", [&](const nsAString& t) { return creative->SetDescription2(t); },
       [&] { return RawOf<RyxCreativeItem>(creative)->description2(); }},
      {"display url", [&](const nsAString& t) { return creative->SetDisplayUrl(t); },
       [&] { return RawOf<RyxCreativeItem>(creative)->display_url(); }},
      {"ad url", [&](const nsAString& t) { return creative->SetDestinationUrl(t); },
       [&] { return RawOf<RyxCreativeItem>(creative)->destination_url(); }},
      {"ad exemption", [&](const nsAString& t) { return creative->SetExemptionRequest(t); },
       [&] { return RawOf<RyxCreativeItem>(creative)->exemption_request(); }},
  };
  for (const Case& c : cases) {
    // Puts a known text in the field. A refused call can then be told from one that emptied the
    // field or stored part of the text.
    ASSERT_EQ(NS_OK, c.set(nsString(u"before"))) << c.what;
    // XML 1.0 allows none of U+0007, U+0001, U+0000 and U+FFFE. The third text needs its length of
    // 5 (n, u, l, NUL, x), because without it the string would end at the NUL and become the
    // harmless "nul". Its bad character sits in the middle, so a check of the ends alone is not
    // enough.
    const std::u16string bad_texts[] = {u"bell\u0007", u"\u0001", std::u16string(u"nul\0x", 5),
                                        u"\uFFFE"};
    for (const std::u16string& bad : bad_texts) {
      EXPECT_EQ(NS_ERROR_INVALID_ARG, c.set(nsString(bad))) << c.what;
      EXPECT_EQ("before", c.stored()) << c.what;
    }
    // Tab is one of the few control characters XML does allow, so refusing everything below U+0020
    // would be too strict. The accented letter is beyond ASCII and is stored as the two UTF-8
    // bytes C3 A9.
    EXPECT_EQ(NS_OK, c.set(nsString(u"tab\tand caf\u00e9"))) << c.what;
    EXPECT_EQ("tab\tand caf\xC3\xA9", c.stored()) << c.what;
  }
}

}  // namespace
