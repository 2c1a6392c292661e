// Round trips between two copies of one account on real account files: the
// sender makes a change, exports a sharing file, the receiver imports it and
// accepts every proposal; then both hold the same rows.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "exchange/ryx_export.h"
#include "exchange/ryx_import.h"
#include "exchange/tests/import_fixture.h"
#include "store/items/abstract_criterion_item.h"
#include "store/test_support/raw_connections.h"

namespace {

using export_test::RunShell;

const char* const kItemTables[] = {"Campaigns", "AdGroups", "Keywords", "Websites", "Creatives"};

// The rows of an account file, each as text: every column but the local
// row id, local parents named by the parent row's service id, name and
// state, and Deltas rows by the rows they link.
class Rows {
 public:
  explicit Rows(sqlite3* db) {
    // Parents first, so that children can name them.
    for (const char* table : kItemTables) Read(db, table);
    for (const char* table : kItemTables) ReadDeltas(db, table);
  }

  const std::multiset<std::string>& all() const { return all_; }

 private:
  void Read(sqlite3* db, const std::string& table) {
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, ("select * from " + table).c_str(), -1, &stmt, nullptr));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row = table;
      std::string name, service_id, state;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        std::string column = sqlite3_column_name(stmt, i);
        const unsigned char* text = sqlite3_column_text(stmt, i);
        // An empty text reads as NULL or '' alike.
        std::string value = text ? reinterpret_cast<const char*>(text) : "";
        if (column == "localId") continue;
        if (column == "languages" || column == "countries") value = SortedList(value);
        if (column == "localCampaignId") value = Name("Campaigns", value);
        if (column == "localAdGroupId") value = Name("AdGroups", value);
        if (column == "name") name = value;
        if (i == 1) service_id = value;
        if (column == "state") state = value;
        row += "|" + column + "=" + value;
      }
      std::string id = std::to_string(sqlite3_column_int(stmt, 0));
      names_[table + id] = table + "(" + service_id + "," + name + "," + state + ")";
      rows_[table + id] = row;
      all_.insert(row);
    }
    sqlite3_finalize(stmt);
  }

  void ReadDeltas(sqlite3* db, const std::string& table) {
    std::string deltas = table.substr(0, table.size() - 1) + "Deltas";
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(SQLITE_OK,
              sqlite3_prepare_v2(db, ("select baseId, annexId, advisoryId from " + deltas).c_str(),
                                 -1, &stmt, nullptr));
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::string row = deltas;
      for (int i = 0; i < 3; ++i) {
        std::string id = std::to_string(sqlite3_column_int(stmt, i));
        auto found = rows_.find(table + id);
        row += " [" + (found == rows_.end() ? id : found->second) + "]";
      }
      all_.insert(row);
    }
    sqlite3_finalize(stmt);
  }

  // Lists are sets: a copy keeps them as typed, a reader sorts them.
  static std::string SortedList(const std::string& text) {
    std::unique_ptr<std::vector<std::string>> pieces(RyxCampaignItem::Split(text));
    return RyxCampaignItem::Join(pieces.get());
  }

  std::string Name(const std::string& table, const std::string& id) {
    auto found = names_.find(table + id);
    return found == names_.end() ? id : found->second;
  }

  std::map<std::string, std::string> names_, rows_;
  std::multiset<std::string> all_;
};

// What |rows| has that |other| lacks, one per line.
std::string Missing(const Rows& rows, const Rows& other) {
  std::multiset<std::string> rest = other.all();
  std::string missing;
  for (const std::string& row : rows.all()) {
    auto found = rest.find(row);
    if (found == rest.end()) {
      missing += row + "\n";
    } else {
      rest.erase(found);
    }
  }
  return missing;
}

// The table's changes reach into the fixture, so all of it is public.
class RoundTripTest : public export_test::ImportFixture {
 public:
  void SetUp() override {
    ImportFixture::SetUp();
    shoes_ = AddCampaign("Shoes", 5000000);
    sandals_ = AddCampaign("Sandals", 3000000);
    sites_ = AddCampaign("Sites", 2000000, 0, NORMAL, 1);
    // Bids of the other targeting, as only the service sets them: a CPM
    // bid in a keyword-targeted campaign, CPC bids on a site-targeted
    // campaign's later ad group.
    boots_ = AddAdGroup(shoes_, "boots", 1000000, 0, NORMAL, 700000);
    heels_ = AddAdGroup(shoes_, "heels", 1000000);
    flats_ = AddAdGroup(sandals_, "flats", 1000000);
    banners_ = AddAdGroup(sites_, "banners", 0, 0, NORMAL, 800000);
    tiles_ = AddAdGroup(sites_, "tiles", 600000, 0, NORMAL, 800000);
    red_ = AddKeyword(shoes_, boots_, "red boots", 1, false, 2000000);
    AddKeyword(shoes_, boots_, "blue boots", 0, false, 2000000);
    used_ = AddKeyword(shoes_, boots_, "used", 0, true, 0);
    cheap_ = AddKeyword(shoes_, -1, "cheap", 2, true, 0);
    flat_ = AddKeyword(sandals_, flats_, "flat shoes", 0, false, 0);
    site_ = AddWebsite(sites_, banners_, "boots.example", 1500000);
    spam_ = AddWebsite(shoes_, -1, "spam.example", 0);
    ad_ = AddCreative(boots_, "Boots on sale");
    AddCreative(flats_, "Flats for all");
    // Criteria that their campaign's targeting does not list.
    boots_site_ = AddWebsite(shoes_, boots_, "boots-site.example", 900000);
    banner_keyword_ = AddKeyword(sites_, banners_, "banner boots", 0, false, 1100000);
    free_ = AddKeyword(sites_, -1, "free", 0, true, 0);
    Commit();
    CopyToReceiver();
  }

  Database* sender() { return db_; }
  using ImportFixture::Int;
  using ImportFixture::Stored;

  template <class Item>
  void Edit(int32_t id, const std::function<void(Item*)>& change) {
    auto item = Stored<Item>(id);
    change(item.get());
    ASSERT_GT(db_->ScheduleEdit(item.get()).made_id, 0);
  }

  template <class Item>
  void Delete(int32_t id) {
    ASSERT_GE(db_->ScheduleDelete(Stored<Item>(id).get()), 0);
  }

  // Moves row |id| under parent row |parent| as the host's move does: the
  // parent's local and service id.
  template <class Item>
  void Move(int32_t id, int32_t parent) {
    Edit<Item>(id, [this, parent](Item* item) {
      bool under_campaign = std::is_same<Item, RyxAdGroupItem>::value;
      if constexpr (std::is_base_of<AbstractCriterionItem, Item>::value) {
        under_campaign = item->is_campaign_negative();
      }
      const char* table = under_campaign ? "Campaigns" : "AdGroups";
      item->SetLocalParentId(parent);
      item->SetNonLocalParentId(ServiceId(table, parent));
    });
  }

  // The sender's row of kind |table| under ad group |ad_group| whose
  // |column| is |value|.
  int32_t Child(const std::string& table, int32_t ad_group, const std::string& column,
                const std::string& value) {
    return static_cast<int32_t>(Int("select localId from " + table +
                                    " where localAdGroupId = " + std::to_string(ad_group) +
                                    " and " + column + " = '" + value + "'"));
  }

  // The sender's MOVED_TO row of |table| that |condition| names.
  int32_t MovedRow(const std::string& table, const std::string& condition) {
    return static_cast<int32_t>(
        Int("select localId from " + table + " where state = 7 and " + condition));
  }

  // Gives row |id| comment |text| as the user would, then deletes it.
  template <class Item>
  void DeleteWithComment(int32_t id, const std::string& text) {
    auto item = Stored<Item>(id);
    item->set_comment(text);
    db_->UpdateComment(item.get());
    Delete<Item>(id);
  }

  // The service id of a parent row of the sender.
  int32_t ServiceId(const char* table, int32_t id) {
    const char* column = std::string(table) == "Campaigns" ? "campaignId" : "adGroupId";
    return static_cast<int32_t>(Int(std::string("select ") + column + " from " + table +
                                    " where localId = " + std::to_string(id)));
  }

  int32_t NewKeyword(int32_t ad_group, const std::string& text, int32_t match = 0) {
    RyxKeywordItem keyword;
    keyword.set_local_ad_group_id(ad_group);
    keyword.set_ad_group_id(ServiceId("AdGroups", ad_group));
    keyword.set_local_campaign_id(-1);
    keyword.set_text(text);
    keyword.set_match_type(match);
    keyword.set_max_cpc(1200000);
    int32_t id = db_->ScheduleNew(&keyword);
    EXPECT_GT(id, 0);
    return id;
  }

  int64_t Proposals() {
    int64_t count = 0;
    for (const char* table : kItemTables) {
      count += ReceiverInt(std::string("select count(*) from ") + table + " where state >= 13");
    }
    return count;
  }

  int32_t shoes_ = -1, sandals_ = -1, sites_ = -1, boots_ = -1, heels_ = -1, flats_ = -1,
          banners_ = -1, tiles_ = -1, red_ = -1, used_ = -1, cheap_ = -1, site_ = -1, spam_ = -1,
          ad_ = -1, flat_ = -1, boots_site_ = -1, banner_keyword_ = -1, free_ = -1;
};

// Texts that the XML writer escapes or keeps as they are.
const char kAwkward[] = "Größe \"x\" <&> it's\ta\nb";

struct Change {
  const char* name;
  void (*make)(RoundTripTest* t);
};

const Change kChanges[] = {
    {"CampaignName",
     [](RoundTripTest* t) {
       t->Edit<RyxCampaignItem>(t->shoes_, [](RyxCampaignItem* c) { c->set_name(kAwkward); });
     }},
    {"CampaignBudgetDatesAndNetworks",
     [](RoundTripTest* t) {
       t->Edit<RyxCampaignItem>(t->shoes_, [](RyxCampaignItem* c) {
         c->set_daily_budget(9000000);
         c->set_start_date(20240301);
         c->set_end_date(20351231);
         c->set_opt_in_content(true);
         c->set_opt_in_search(2);
         c->set_enable_content_bids(true);
       });
     }},
    {"CampaignStatus",
     [](RoundTripTest* t) {
       t->Edit<RyxCampaignItem>(t->shoes_, [](RyxCampaignItem* c) { c->set_status(3); });
     }},
    {"CampaignLanguagesAndCountries",
     [](RoundTripTest* t) {
       t->Edit<RyxCampaignItem>(t->shoes_, [](RyxCampaignItem* c) {
         c->set_languages("fr,de");
         c->set_countries("DE,AT");
       });
     }},
    {"NewCampaignWithAdGroupAndKeyword",
     [](RoundTripTest* t) {
       RyxCampaignItem campaign;
       campaign.set_name("Neu – ünïcode");
       campaign.set_daily_budget(1000000);
       int32_t c = t->sender()->ScheduleNew(&campaign);
       ASSERT_GT(c, 0);
       RyxAdGroupItem ad_group;
       ad_group.set_local_campaign_id(c);
       ad_group.set_campaign_id(-1);
       ad_group.set_name("erste");
       ad_group.set_max_cpc(500000);
       int32_t a = t->sender()->ScheduleNew(&ad_group);
       ASSERT_GT(a, 0);
       t->NewKeyword(a, kAwkward);
     }},
    {"AdGroupFields",
     [](RoundTripTest* t) {
       t->Edit<RyxAdGroupItem>(t->boots_, [](RyxAdGroupItem* a) {
         a->set_name("stiefel & <co>");
         a->set_max_cpc(1700000);
         a->set_max_content_cpc(900000);
       });
     }},
    {"AdGroupStatus",
     [](RoundTripTest* t) {
       t->Edit<RyxAdGroupItem>(t->boots_, [](RyxAdGroupItem* a) { a->set_status(1); });
     }},
    {"AdGroupMove", [](RoundTripTest* t) { t->Move<RyxAdGroupItem>(t->heels_, t->sandals_); }},
    // The moved ad group's keywords, website and text ad go along as new
    // copies; the file carries the copies, not the receiver's own.
    {"AdGroupMoveWithChildren",
     [](RoundTripTest* t) { t->Move<RyxAdGroupItem>(t->boots_, t->sandals_); }},
    {"AdGroupMoveThenChildrenChanged",
     [](RoundTripTest* t) {
       t->Move<RyxAdGroupItem>(t->boots_, t->sandals_);
       int32_t moved = t->MovedRow("AdGroups", "name = 'boots'");
       ASSERT_GT(moved, 0);
       // The copies are new rows: an edit rewrites one, a delete removes it.
       auto red = t->Stored<RyxKeywordItem>(t->Child("Keywords", moved, "text", "red boots"));
       red->set_max_cpc(4200000);
       t->sender()->ScheduleEdit(red.get()).made_id;
       auto site =
           t->Stored<RyxWebsiteItem>(t->Child("Websites", moved, "url", "boots-site.example"));
       site->set_max_cpm(1300000);
       t->sender()->ScheduleEdit(site.get()).made_id;
       t->sender()->ScheduleDelete(
           t->Stored<RyxKeywordItem>(t->Child("Keywords", moved, "text", "blue boots")).get());
       t->NewKeyword(moved, "after the move");
       ASSERT_EQ(t->Int("select count(*) from Keywords where localAdGroupId = " +
                        std::to_string(moved) + " and (maxCpc = 4200000 or text = 'blue boots')"),
                 1);
     }},
    {"KeywordFields",
     [](RoundTripTest* t) {
       t->Edit<RyxKeywordItem>(t->red_, [](RyxKeywordItem* k) {
         k->set_text(kAwkward);
         k->set_match_type(2);
         k->set_max_cpc(3300000);
         k->set_destination_url("https://shop.example/?a=1&b=\"2\"");
         k->set_paused(true);
       });
     }},
    {"KeywordEditWithComment",
     [](RoundTripTest* t) {
       t->Edit<RyxKeywordItem>(t->red_, [](RyxKeywordItem* k) {
         k->set_max_cpc(2500000);
         k->set_comment(kAwkward);
       });
     }},
    {"KeywordNewAndDelete",
     [](RoundTripTest* t) {
       t->NewKeyword(t->boots_, "zzz", 1);
       t->Delete<RyxKeywordItem>(t->used_);
     }},
    {"KeywordMove", [](RoundTripTest* t) { t->Move<RyxKeywordItem>(t->red_, t->heels_); }},
    // The new parent's container comes first in the file: the "moveto" half
    // before its "movefrom".
    {"KeywordMoveToAnEarlierAdGroup",
     [](RoundTripTest* t) { t->Move<RyxKeywordItem>(t->flat_, t->boots_); }},
    {"AdGroupMoveToAnEarlierCampaign",
     [](RoundTripTest* t) { t->Move<RyxAdGroupItem>(t->flats_, t->shoes_); }},
    {"KeywordMoveAndEdit",
     [](RoundTripTest* t) {
       t->Edit<RyxKeywordItem>(t->red_, [t](RyxKeywordItem* k) {
         k->set_local_ad_group_id(t->flats_);
         k->set_ad_group_id(t->ServiceId("AdGroups", t->flats_));
         k->set_max_cpc(100000);
       });
     }},
    {"CampaignNegatives",
     [](RoundTripTest* t) {
       t->Delete<RyxKeywordItem>(t->cheap_);
       t->Delete<RyxWebsiteItem>(t->spam_);
       RyxKeywordItem negative;
       negative.set_campaign_negative(true);
       negative.set_negative(true);
       negative.set_local_campaign_id(t->shoes_);
       negative.set_campaign_id(t->ServiceId("Campaigns", t->shoes_));
       negative.set_local_ad_group_id(-1);
       negative.set_text("gratis <&>");
       negative.set_match_type(1);
       ASSERT_GT(t->sender()->ScheduleNew(&negative), 0);
       RyxWebsiteItem website;
       website.set_campaign_negative(true);
       website.set_negative(true);
       website.set_local_campaign_id(t->shoes_);
       website.set_campaign_id(t->ServiceId("Campaigns", t->shoes_));
       website.set_local_ad_group_id(-1);
       website.set_url("junk.example");
       ASSERT_GT(t->sender()->ScheduleNew(&website), 0);
     }},
    // Read again after the accept, an edited or moved campaign negative is
    // found by its service values, which its hidden base or old row holds.
    {"CampaignNegativeEdit",
     [](RoundTripTest* t) {
       t->Edit<RyxKeywordItem>(t->cheap_, [](RyxKeywordItem* k) {
         k->set_text("cheaper");
         k->set_match_type(1);
       });
     }},
    {"CampaignNegativeMove",
     [](RoundTripTest* t) { t->Move<RyxKeywordItem>(t->cheap_, t->sandals_); }},
    {"WebsiteFields",
     [](RoundTripTest* t) {
       t->Edit<RyxWebsiteItem>(t->site_, [](RyxWebsiteItem* w) {
         w->set_url("stiefel.example");
         w->set_max_cpm(2500000);
         w->set_destination_url("https://shop.example/<&>");
         w->set_paused(true);
       });
     }},
    {"WebsiteNewDeleteAndMove",
     [](RoundTripTest* t) {
       RyxWebsiteItem website;
       website.set_local_ad_group_id(t->tiles_);
       website.set_ad_group_id(t->ServiceId("AdGroups", t->tiles_));
       website.set_local_campaign_id(-1);
       website.set_url("tiles.example");
       website.set_max_cpm(1000000);
       ASSERT_GT(t->sender()->ScheduleNew(&website), 0);
       t->Move<RyxWebsiteItem>(t->site_, t->tiles_);
     }},
    {"WebsiteInKeywordTargetedCampaign",
     [](RoundTripTest* t) {
       t->Edit<RyxWebsiteItem>(t->boots_site_, [](RyxWebsiteItem* w) {
         w->set_max_cpm(3750000);
         w->set_destination_url("https://boots.example/");
       });
     }},
    {"KeywordsInSiteTargetedCampaign",
     [](RoundTripTest* t) {
       t->Edit<RyxKeywordItem>(t->banner_keyword_,
                               [](RyxKeywordItem* k) { k->set_max_cpc(1900000); });
       t->NewKeyword(t->tiles_, "tiles keyword");
       t->Delete<RyxKeywordItem>(t->free_);
     }},
    {"DeletesKeepTheirComments",
     [](RoundTripTest* t) {
       t->DeleteWithComment<RyxKeywordItem>(t->used_, "no longer sold");
       t->DeleteWithComment<RyxKeywordItem>(t->cheap_, "cheap is fine now");
       t->DeleteWithComment<RyxWebsiteItem>(t->spam_, kAwkward);
       t->DeleteWithComment<RyxWebsiteItem>(t->site_, "site gone");
       t->DeleteWithComment<RyxCreativeItem>(t->ad_, "ad gone");
       t->DeleteWithComment<RyxAdGroupItem>(t->heels_, "no heels");
       t->DeleteWithComment<RyxCampaignItem>(t->sandals_, "season over");
     }},
    {"TextAdTexts",
     [](RoundTripTest* t) {
       t->Edit<RyxCreativeItem>(t->ad_, [](RyxCreativeItem* c) {
         c->set_headline("Stiefel & <Schuhe>");
         c->set_description1(kAwkward);
         c->set_description2("\"quoted\"\tand tabbed");
         c->set_display_url("stiefel.example");
         c->set_destination_url("https://stiefel.example/?q=a&b");
       });
     }},
    {"TextAdStatus",
     [](RoundTripTest* t) {
       t->Edit<RyxCreativeItem>(t->ad_, [](RyxCreativeItem* c) { c->set_status(2); });
     }},
    {"CampaignDelete", [](RoundTripTest* t) { t->Delete<RyxCampaignItem>(t->sandals_); }},
    {"AdGroupDelete", [](RoundTripTest* t) { t->Delete<RyxAdGroupItem>(t->heels_); }},
    {"TextAdDelete", [](RoundTripTest* t) { t->Delete<RyxCreativeItem>(t->ad_); }},
    {"TextAdNewAndMove",
     [](RoundTripTest* t) {
       RyxCreativeItem creative;
       creative.set_local_ad_group_id(t->heels_);
       creative.set_ad_group_id(t->ServiceId("AdGroups", t->heels_));
       creative.set_headline("Neu");
       creative.set_description1("eins");
       creative.set_description2("zwei");
       creative.set_display_url("heels.example");
       creative.set_destination_url("https://heels.example/");
       ASSERT_GT(t->sender()->ScheduleNew(&creative), 0);
       t->Move<RyxCreativeItem>(t->ad_, t->heels_);
     }},
};

// Names the change in test listings.
void PrintTo(const Change& change, std::ostream* out) { *out << change.name; }

class RoundTripTableTest : public RoundTripTest, public testing::WithParamInterface<Change> {};

TEST_P(RoundTripTableTest, ReceiverEndsWithTheSendersRows) {
  GetParam().make(this);
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Share(), NS_OK);
  EXPECT_GT(Proposals(), 0);
  receiver_->AcceptProposals();
  EXPECT_EQ(Proposals(), 0);
  Rows sender(RawConnections::Account(*db_)), receiver(RawConnections::Account(*receiver_));
  EXPECT_EQ(Missing(sender, receiver), "") << "rows the receiver lacks";
  EXPECT_EQ(Missing(receiver, sender), "") << "rows the receiver has over";
  // The same file again: what it carries is the receiver's own by now.
  EXPECT_EQ(RyxImport::Import(File("changes.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(Proposals(), 0);
}

INSTANTIATE_TEST_SUITE_P(Changes, RoundTripTableTest, testing::ValuesIn(kChanges),
                         [](const testing::TestParamInfo<Change>& info) {
                           return std::string(info.param.name);
                         });

// With bids of the other targeting and criteria the campaign's targeting
// does not list (the fixture's), which the file carries or leaves out.
TEST_F(RoundTripTest, OwnArchiveOfAnUnchangedCopyProposesNothing) {
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  EXPECT_EQ(RyxImport::Import(File("own.zip"), nullptr, db_), NS_OK);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);
  EXPECT_EQ(RyxImport::Import(File("own.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(Proposals(), 0);
}

// An archive carries every criterion, whatever its campaign's targeting: a
// copy that lacks them is told.
TEST_F(RoundTripTest, ArchiveCarriesCriteriaOfEitherTargeting) {
  ReceiverExec("update Websites set maxCpm = 1 where url = 'boots-site.example'");
  ReceiverExec("update Keywords set maxCpc = 1 where text = 'banner boots'");
  ReceiverExec("delete from Keywords where text = 'free'");
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  EXPECT_EQ(RyxImport::Import(File("own.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(ReceiverInt("select maxCpm from Websites where state = 13"), 900000);
  EXPECT_EQ(ReceiverInt("select maxCpc from Keywords where state = 13"), 1100000);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state = 15 and text = 'free'"), 1);
}

// A copy's new items travel without service id: read again, they are the
// rows they became, not new proposals once more.
TEST_F(RoundTripTest, NewItemsAreProposedOnceAndAcceptedOnce) {
  RyxAdGroupItem ad_group;
  ad_group.set_local_campaign_id(shoes_);
  ad_group.set_campaign_id(ServiceId("Campaigns", shoes_));
  ad_group.set_name("new group");
  int32_t group = db_->ScheduleNew(&ad_group);
  ASSERT_GT(group, 0);
  NewKeyword(group, "inside");
  NewKeyword(boots_, "zzz", 1);

  // The sender's own archive proposes nothing of them.
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  ASSERT_EQ(RyxImport::Import(File("own.zip"), nullptr, db_), NS_OK);
  EXPECT_EQ(db_->account().has_updates(), UPDATES_NONE);

  // The sharing file twice, accepting each time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(Share(), NS_OK);
    EXPECT_EQ(Proposals(), round == 0 ? 3 : 0);
    receiver_->AcceptProposals();
    EXPECT_EQ(ReceiverInt("select count(*) from Keywords where text = 'zzz'"), 1);
    EXPECT_EQ(ReceiverInt("select count(*) from Keywords where text = 'inside'"), 1);
    EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where name = 'new group'"), 1);
  }

  Rows sender(RawConnections::Account(*db_)), receiver(RawConnections::Account(*receiver_));
  EXPECT_EQ(Missing(sender, receiver), "");
  EXPECT_EQ(Missing(receiver, sender), "");

  // A new item changed after it was shared is still that row: the store
  // keeps no proposals on new rows, so the receiver keeps its own values.
  Exec("update Keywords set maxCpc = 4400000 where text = 'zzz'");
  ASSERT_EQ(Share(), NS_OK);
  EXPECT_EQ(Proposals(), 0);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where text = 'zzz'"), 1);
}

// A list as the user typed it, unsorted, becomes the server's text with an
// upload; read back sorted from a file it is the same list.
TEST_F(RoundTripTest, ListsInAnotherOrderAreTheSameLists) {
  for (sqlite3* db : {RawConnections::Account(*db_), RawConnections::Account(*receiver_)}) {
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db,
                                      "update Campaigns set languages = 'fr,de', countries = "
                                      "'DE,AT'",
                                      nullptr, nullptr, nullptr));
  }
  ASSERT_EQ(NS_OK, RyxExport::Export(2, File("own.zip"), db_, -1, -1, false));
  EXPECT_EQ(RyxImport::Import(File("own.zip"), nullptr, receiver_.get()), NS_OK);
  EXPECT_EQ(Proposals(), 0);

  // Reordering alone is no edit.
  auto campaign = Stored<RyxCampaignItem>(shoes_);
  campaign->set_languages("de,fr");
  campaign->set_countries("AT,DE");
  EXPECT_LT(db_->ScheduleEdit(campaign.get()).made_id, 0);
  EXPECT_EQ(Int("select count(*) from Campaigns where state != 1"), 0);

  // A real edit of the list travels; the file's original is the receiver's.
  Edit<RyxCampaignItem>(shoes_, [](RyxCampaignItem* c) { c->set_languages("it,fr,de"); });
  ASSERT_EQ(Share(), NS_OK);
  EXPECT_EQ(ReceiverInt("select count(*) from Campaigns where state = 13 and languages = "
                        "'de,fr,it'"),
            1);
}

// A sharing file of one campaign, or of one ad group, carries the changes
// of that subtree and no other.
TEST_F(RoundTripTest, PartialExportsCarryExactlyTheirSubtree) {
  Edit<RyxCampaignItem>(sandals_, [](RyxCampaignItem* c) { c->set_daily_budget(1); });
  Edit<RyxAdGroupItem>(heels_, [](RyxAdGroupItem* a) { a->set_max_cpc(1); });
  Edit<RyxKeywordItem>(red_, [](RyxKeywordItem* k) { k->set_max_cpc(1); });
  ASSERT_EQ(Share(shoes_), NS_OK);
  EXPECT_EQ(ReceiverInt("select count(*) from Campaigns where state >= 13"), 0);
  EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where state >= 13"), 1);
  EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where state >= 13 and name = 'heels'"), 1);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state >= 13 and text = 'red boots'"),
            1);
  // While those wait, a file that would drop one of them is refused.
  EXPECT_EQ(Share(shoes_, boots_), 0x810D01FBu);
  EXPECT_EQ(Proposals(), 2);
  receiver_->Begin();
  receiver_->ClearAdvisories();
  ASSERT_TRUE(receiver_->TryEnd(true));
  ASSERT_EQ(Share(shoes_, boots_), NS_OK);
  EXPECT_EQ(ReceiverInt("select count(*) from AdGroups where state >= 13"), 0);
  EXPECT_EQ(Proposals(), 1);
  EXPECT_EQ(ReceiverInt("select count(*) from Keywords where state >= 13 and text = 'red boots'"),
            1);
}

}  // namespace
