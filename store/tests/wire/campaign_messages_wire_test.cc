// Campaigns and ad groups through the services' real messages: the requests
// the items build pass the loopback test service's schema and store what
// the item holds, and a downloaded campaign's targeting reads back sorted.
#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agsAdGroupProxy.h"
#include "agsH.h"
#include "bindings/tests/wire_test_support.h"
#include "csCampaignProxy.h"
#include "csH.h"
#include "store/items/ryx_ad_group_item.h"
#include "store/items/ryx_campaign_item.h"

namespace {

using nlohmann::json;

// Mixes one-byte, two-byte and three-byte UTF-8 sequences, so a text that is re-encoded or cut
// anywhere between the item, the envelope and the stored model no longer compares equal.
constexpr const char kUtf8Name[] = "m\xC3\xBCnchen \xE5\x8C\x97\xE4\xBA\xAC";

// Binds the shared fixture to the campaign proxy. The service name and the namespace table must
// belong to the same binding as the proxy class, since the table maps the ns1 prefix that the
// assertions look for.
class CampaignMessagesTest : public ryx_wire::ServiceFixture<cs::Campaign> {
 protected:
  CampaignMessagesTest() : ServiceFixture("CampaignService", cs_namespaces) {}

  // Asks the service for its model on each call, so the result is a snapshot: take it after the
  // call whose effect is being checked. It looks at the first campaign of the first account, which
  // is the added one when nothing was seeded.
  json StoredCampaign() { return service_.Model()["accounts"][0]["campaigns"][0]; }
};

TEST_F(CampaignMessagesTest, AddedCampaignCarriesItsTargetingAndNoStartDay) {
  RyxCampaignItem campaign;
  campaign.set_name(kUtf8Name);
  campaign.set_daily_budget(5000000);
  // The item holds days as decimal yyyymmdd numbers; 20241231 is stored by the service as
  // "2024-12-31". The start date stays unset on purpose, as its absence is checked below.
  campaign.set_end_date(20241231);
  // Search and content are two settings of the item but one list in the message: together they
  // must give networkTypes SearchNetwork, ContentNetwork, in that order.
  campaign.set_opt_in_search(RyxCampaignItem::kNetworkSearch);
  campaign.set_opt_in_content(true);
  campaign.set_enable_content_bids(true);
  campaign.set_status(RyxCampaignItem::kStatusScratchpad);
  // Lists are comma-joined strings in the item and arrays in the message, so "de,en" must arrive
  // as two languages.
  campaign.set_languages("de,en");
  campaign.set_countries("AT,DE");

  cs::_ns1__addCampaign request;
  request.campaign = campaign.ToSoapCampaign(kAllFieldsMask);
  cs::_ns1__addCampaignResponse response;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__addCampaign, &request, &response), SOAP_OK);
  // The request holds a plain pointer to the object ToSoapCampaign built, so it is released by its
  // matching delete function, and only once the call has used it.
  RyxCampaignItem::DeleteSoapCampaign(request.campaign);
  ExpectRequest("addCampaign", {"ns1:campaign"});
  // An add with no start date leaves it to the service.
  EXPECT_EQ(
      ryx_wire::Children(LastXml(), "ns1:campaign"),
      (std::vector<std::string>{"ns1:dailyBudget", "ns1:enableSeparateContentBids", "ns1:endDay",
                                "ns1:geoTargeting", "ns1:id", "ns1:languageTargeting", "ns1:name",
                                "ns1:networkTargeting", "ns1:status"}));

  json stored = StoredCampaign();
  EXPECT_EQ(stored["name"], kUtf8Name);
  EXPECT_EQ(stored["dailyBudget"], 5000000);
  EXPECT_EQ(stored["endDay"], "2024-12-31");
  EXPECT_EQ(stored["status"], "Active");  // a scratchpad campaign goes live
  EXPECT_EQ(stored["enableSeparateContentBids"], true);
  EXPECT_EQ(stored["languageTargeting"]["languages"], json({"de", "en"}));
  EXPECT_EQ(stored["geoTargeting"]["countries"], json({"AT", "DE"}));
  EXPECT_EQ(stored["networkTargeting"]["networkTypes"], json({"SearchNetwork", "ContentNetwork"}));
}

TEST_F(CampaignMessagesTest, DownloadedTargetingIsSortedAndAComplexTargetSurvivesAnUpdate) {
  // Languages and countries are seeded out of order so that sorting shows, and the metro makes the
  // geographic target more than a list of countries, which the item alone cannot express.
  Seed({{"campaigns",
         {{{"id", 11},
           {"name", "c"},
           {"dailyBudget", 1000000},
           {"startDay", "2024-01-01"},
           {"endDay", "2024-12-31"},
           {"status", "Active"},
           {"languageTargeting", {{"languages", {"en", "de"}}}},
           {"geoTargeting", {{"countries", {"US", "CA"}}, {"metros", {"803"}}}},
           {"networkTargeting", {{"networkTypes", {"ZorvanSearch", "ContentNetwork"}}}}}}}});
  cs::_ns1__getAllBrovantCampaigns get_all;
  cs::_ns1__getAllBrovantCampaignsResponse got;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getAllBrovantCampaigns, &get_all, &got), SOAP_OK);
  ASSERT_NE(got.getAllBrovantCampaignsReturn, nullptr);
  ASSERT_EQ(got.getAllBrovantCampaignsReturn->size(), 1u);

  // Only the targeting is taken from the download; the other fields are set by hand to the seeded
  // values. Id 11 must match the seed, because the update further down addresses the stored
  // campaign by it.
  RyxCampaignItem campaign;
  campaign.set_campaign_id(11);
  campaign.set_name("c");
  campaign.set_daily_budget(1000000);
  campaign.set_start_date(20240101);
  campaign.set_end_date(20241231);
  campaign.SetTargetingFromSOAP((*got.getAllBrovantCampaignsReturn)[0]);
  // The seeded "en", "de" and "US", "CA" come back in alphabetical order, so two downloads that
  // differ only in order give the same strings.
  EXPECT_EQ(campaign.languages(), "de,en");
  EXPECT_EQ(campaign.countries(), "CA,US");
  EXPECT_TRUE(campaign.complex_geo_target());
  // ZorvanSearch maps to a value of its own, apart from the kNetworkSearch that stands for
  // SearchNetwork in the test above.
  EXPECT_EQ(campaign.opt_in_search(), RyxCampaignItem::kNetworkOwnSearch);
  EXPECT_TRUE(campaign.opt_in_content());

  // An edit of the countries of a campaign with metros sends no geographic
  // target, so the service keeps the metros.
  campaign.set_countries("US");
  cs::_ns1__updateCampaign update;
  // The mask names the countries as the edited field, yet the complex target flag set by the
  // download must still hold the whole geographic element back.
  update.campaign = campaign.ToSoapCampaign(RyxCampaignItem::kCountriesBit);
  cs::_ns1__updateCampaignResponse updated;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__updateCampaign, &update, &updated), SOAP_OK);
  RyxCampaignItem::DeleteSoapCampaign(update.campaign);
  ExpectRequest("updateCampaign", {"ns1:campaign"});
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:geoTargeting"), "<absent>");
  json stored = StoredCampaign();
  EXPECT_EQ(stored["geoTargeting"]["metros"], json({"803"}));
  // Still in the seeded order and with both entries: neither the edit to "US" nor the sorted
  // "CA,US" reached the service.
  EXPECT_EQ(stored["geoTargeting"]["countries"], json({"US", "CA"}));
  EXPECT_EQ(stored["startDay"], "2024-01-01");
}

class AdGroupMessagesTest : public ryx_wire::ServiceFixture<ags::AdGroup> {
 protected:
  AdGroupMessagesTest() : ServiceFixture("AdGroupService", ags_namespaces) {}
};

// A zero bid has two meanings. In an update that names the bid it is sent as 0 and clears the
// stored one; in an add it is left out of the message.
TEST_F(AdGroupMessagesTest, AnUpdateClearsTheContentBidAndAnAddLeavesZeroBidsOut) {
  // The stored content bid starts at 300000, so the 0 read back later can only come from the
  // update.
  Seed({{"ad_groups",
         {{{"id", 21},
           {"campaignId", 11},
           {"name", "g"},
           {"maxCpc", 500000},
           {"maxContentCpc", 300000},
           {"status", "Enabled"}}}}});
  RyxAdGroupItem ad_group;
  ad_group.set_ad_group_id(21);
  ad_group.set_campaign_id(11);
  ad_group.set_name(kUtf8Name);
  ad_group.set_max_cpc(500000);
  ad_group.set_max_content_cpc(0);
  ad_group.set_status(RyxAdGroupItem::kStatusPaused);

  ags::_ns1__updateAdGroup update;
  // The mask names the content bid alone, but the new name and status are expected in the model
  // too: the mask decides about the zero bid and does not limit the message to one field.
  update.changedData = ad_group.ToSoapAdGroup(RyxAdGroupItem::kMaxContentCpcBit);
  ags::_ns1__updateAdGroupResponse updated;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__updateAdGroup, &update, &updated), SOAP_OK);
  RyxAdGroupItem::DeleteSoapAdGroup(update.changedData);
  ExpectRequest("updateAdGroup", {"ns1:changedData"});
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:maxContentCpc"), "0");
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:maxCpm"), "<absent>");
  json stored = service_.Model()["accounts"][0]["ad_groups"][0];
  EXPECT_EQ(stored["maxContentCpc"], 0);
  EXPECT_EQ(stored["name"], kUtf8Name);
  EXPECT_EQ(stored["status"], "Paused");

  ags::_ns1__addAdGroup add;
  // The campaign id travels twice, as campaignID of the request and as campaignId inside newData;
  // the two spellings differ and both are checked below.
  add.campaignID = 11;
  add.newData = ad_group.ToSoapAdGroup(kAllFieldsMask);
  ags::_ns1__addAdGroupResponse added;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__addAdGroup, &add, &added), SOAP_OK);
  RyxAdGroupItem::DeleteSoapAdGroup(add.newData);
  ExpectRequest("addAdGroup", {"ns1:campaignID", "ns1:newData"});
  // The whole list is compared, so an extra element fails as well as a missing one. The 500000 bid
  // is there, while the zero content bid and the unset maxCpm are not.
  EXPECT_EQ(ryx_wire::Children(LastXml(), "ns1:newData"),
            (std::vector<std::string>{"ns1:campaignId", "ns1:id", "ns1:maxCpc", "ns1:name",
                                      "ns1:status"}));
}

}  // namespace
