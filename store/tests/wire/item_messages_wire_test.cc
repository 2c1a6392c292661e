// Keywords, websites and creatives through the services' real messages: the
// items build requests that the loopback test service accepts and stores,
// and read back what the service returns, each criterion as the class the
// service named.
#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bindings/tests/wire_test_support.h"
#include "critsCriterionProxy.h"
#include "critsH.h"
#include "crsCreativeProxy.h"
#include "crsH.h"
#include "store/items/ryx_creative_item.h"
#include "store/items/ryx_keyword_item.h"
#include "store/items/ryx_website_item.h"

namespace {

using nlohmann::json;

// Non-ASCII on purpose: keyword texts and headlines must keep these exact bytes through the
// envelope and the service's model.
constexpr const char kUtf8Text[] = "m\xC3\xBCnchen \xE5\x8C\x97\xE4\xBA\xAC";

// Binds the shared fixture to the criterion proxy and adds the download step that two of the tests
// use to turn the service's answer into items.
class CriterionMessagesTest : public ryx_wire::ServiceFixture<crits::Criterion> {
 protected:
  CriterionMessagesTest() : ServiceFixture("CriterionService", crits_namespaces) {}

  // Fetches the criteria of the given ad groups and returns them as items owned by the caller, in
  // the order of the response. A failed call is recorded with EXPECT, since ASSERT cannot be used
  // in a function that returns a value; callers therefore check the size before they index.
  std::vector<std::unique_ptr<AbstractCriterionItem>> Download(std::vector<int> ad_groups) {
    crits::_ns1__getAllCriteriaList request;
    // The request points at the by-value parameter, which lives until this function returns and so
    // outlasts the call.
    request.adGroupIds = &ad_groups;
    crits::_ns1__getAllCriteriaListResponse response;
    std::vector<std::unique_ptr<AbstractCriterionItem>> items;
    EXPECT_EQ(Call(&crits::Criterion::__ns1__getAllCriteriaList, &request, &response), SOAP_OK);
    // An answer without a list gives an empty vector instead of a null dereference.
    if (!response.getAllCriteriaListReturn) return items;
    for (crits::ns1__Criterion* criterion : *response.getAllCriteriaListReturn)
      items.emplace_back(AbstractCriterionItem::MakeFromSoap(criterion, NORMAL, -1));
    return items;
  }
};

TEST_F(CriterionMessagesTest, DownloadedCriteriaBecomeTheirOwnKind) {
  // Four ways for a criterion to name its kind: by xsi:type Keyword, by xsi:type Website against a
  // contradicting criterionType, by criterionType alone, and not at all. The first id, 3000000000,
  // is above 2147483647 and would not survive a 32-bit field.
  Seed({{"criteria",
         {{{"xsi:type", "Keyword"},
           {"adGroupId", 21},
           {"id", 3000000000LL},
           {"criterionType", "Keyword"},
           {"text", kUtf8Text},
           {"type", "Phrase"},
           {"maxCpc", 500000},
           {"minCpc", 100000},
           {"status", "Disabled"},
           {"negative", false},
           {"paused", true},
           {"destinationUrl", "http://a.example/"}},
          {{"xsi:type", "Website"},
           {"adGroupId", 21},
           {"id", 31},
           {"criterionType", "Keyword"},
           {"url", "site.example"},
           {"maxCpm", 700000}},
          {{"adGroupId", 21}, {"id", 32}, {"criterionType", "Keyword"}},
          {{"adGroupId", 21}, {"id", 33}}}}});
  auto items = Download({21});
  ASSERT_EQ(items.size(), 4u);

  // Items are matched to the seed by position. The cast gives null for the wrong kind, so it is
  // asserted before the fields are read.
  auto* keyword = dynamic_cast<RyxKeywordItem*>(items[0].get());
  ASSERT_NE(keyword, nullptr);
  EXPECT_EQ(keyword->criterion_id(), 3000000000LL);
  EXPECT_EQ(keyword->text(), kUtf8Text);
  EXPECT_EQ(keyword->match_type(), RyxKeywordItem::MATCH_PHRASE);
  EXPECT_EQ(keyword->max_cpc(), 500000);
  EXPECT_EQ(keyword->min_cpc(), 100000);
  EXPECT_EQ(keyword->status(), AbstractCriterionItem::STATUS_DISABLED);
  EXPECT_TRUE(keyword->paused());
  EXPECT_EQ(keyword->destination_url(), "http://a.example/");

  // The service says "Keyword" of a website: the message's class wins.
  auto* website = dynamic_cast<RyxWebsiteItem*>(items[1].get());
  ASSERT_NE(website, nullptr);
  EXPECT_EQ(website->url(), "site.example");
  EXPECT_EQ(website->max_cpm(), 700000);

  // A criterion of the base class has no kind values.
  auto* bare_keyword = dynamic_cast<RyxKeywordItem*>(items[2].get());
  ASSERT_NE(bare_keyword, nullptr);
  EXPECT_EQ(bare_keyword->criterion_id(), 32);
  EXPECT_EQ(bare_keyword->text(), "");
  // With neither xsi:type nor criterionType the criterion becomes a website, so that is the
  // fallback kind.
  EXPECT_NE(dynamic_cast<RyxWebsiteItem*>(items[3].get()), nullptr);
}

TEST_F(CriterionMessagesTest, AddedCriteriaComeBackFieldForField) {
  RyxKeywordItem keyword;
  keyword.set_ad_group_id(21);
  keyword.set_destination_url("http://shop.example/");
  keyword.set_exemption_request("it is fine");
  keyword.set_paused(true);
  // A zero keyword bid is sent as "0" in an add, unlike the zero bids of an ad group, which are
  // left out.
  keyword.set_max_cpc(0);
  keyword.set_match_type(RyxKeywordItem::MATCH_EXACT);
  keyword.set_text(kUtf8Text);
  RyxWebsiteItem website;
  website.set_ad_group_id(21);
  website.set_negative(true);
  website.set_url("placement.example");
  website.set_max_cpm(300);  // a negative sends no bid

  // Both kinds share one list of base class pointers, but each is built by its own item class.
  std::vector<crits::ns1__Criterion*> batch = {keyword.ToSoapCriterion(kAllFieldsMask),
                                               website.ToSoapCriterion(kAllFieldsMask)};
  crits::_ns1__addCriteria request;
  request.newCriteria = &batch;
  crits::_ns1__addCriteriaResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__addCriteria, &request, &response), SOAP_OK);
  // Each element goes back to the delete function of the kind that built it, so the indexes here
  // must follow the order of the batch.
  RyxKeywordItem::DeleteSoapKeywordCriterion(batch[0]);
  RyxWebsiteItem::DeleteSoapWebsiteCriterion(batch[1]);
  ExpectRequest("addCriteria", {"ns1:newCriteria", "ns1:newCriteria"});
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:maxCpc"), "0");
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:maxCpm"), "<absent>");

  // Nothing was seeded, so ad group 21 holds exactly the two criteria just added, in the order
  // they were sent.
  auto items = Download({21});
  ASSERT_EQ(items.size(), 2u);
  // The 300 was never sent for the negative website, so the downloaded item has no bid; the local
  // one is brought to 0 before the comparison.
  website.set_max_cpm(0);
  // A mask of 0 means that no compared field differs. The id is not among those fields: the
  // downloaded keyword has one from the service, the local keyword was never given any.
  EXPECT_EQ(items[0]->DifferingFieldsMask(&keyword), 0u);
  EXPECT_EQ(items[1]->DifferingFieldsMask(&website), 0u);
  EXPECT_TRUE(items[1]->negative());
  EXPECT_GT(items[0]->criterion_id(), 0);
}

// Campaign negatives go out without bids, URLs or requests and come back as
// negatives of the campaign with the same text, match type and URL.
TEST_F(CriterionMessagesTest, CampaignNegativesRoundTripWithoutBids) {
  RyxKeywordItem keyword;
  keyword.set_campaign_negative(true);
  keyword.set_negative(true);
  // The local id 4 and the service's id 11 name the same campaign. They differ here so that a
  // mix-up of the two shows in the parent checks at the end.
  keyword.set_local_campaign_id(4);
  keyword.set_campaign_id(11);
  keyword.set_text(kUtf8Text);
  keyword.set_match_type(RyxKeywordItem::MATCH_PHRASE);
  keyword.set_max_cpc(900);  // never sent for a campaign negative
  keyword.set_destination_url("http://shop.example/");
  RyxWebsiteItem website;
  website.set_campaign_negative(true);
  website.set_negative(true);
  website.set_local_campaign_id(4);
  website.set_campaign_id(11);
  website.set_url("placement.example");

  // A keyword needs its own conversion for a campaign negative, while the website uses the
  // ordinary one and relies on its campaign negative flag.
  std::vector<crits::ns1__Criterion*> batch = {keyword.ToSoapCampaignNegative(kAllFieldsMask),
                                               website.ToSoapCriterion(kAllFieldsMask)};
  crits::_ns1__setCampaignNegativeCriteria request;
  // The campaign is named once for the whole list, and ExpectRequest below wants it ahead of the
  // two criteria.
  request.campaignId = 11;
  request.criteria = &batch;
  crits::_ns1__setCampaignNegativeCriteriaResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__setCampaignNegativeCriteria, &request, &response),
            SOAP_OK);
  RyxKeywordItem::DeleteSoapKeywordCriterion(batch[0]);
  RyxWebsiteItem::DeleteSoapWebsiteCriterion(batch[1]);
  ExpectRequest("setCampaignNegativeCriteria", {"ns1:campaignId", "ns1:criteria", "ns1:criteria"});
  // The keyword holds a bid of 900 and a destination URL, so their absence shows that the
  // conversion dropped them. The streamed name tells which element failed.
  for (const char* absent : {"ns1:maxCpc", "ns1:maxCpm", "ns1:destinationUrl"})
    EXPECT_EQ(ryx_wire::Text(LastXml(), absent), "<absent>") << absent;

  crits::_ns1__getCampaignNegativeCriteria get;
  get.campaignId = 11;
  crits::_ns1__getCampaignNegativeCriteriaResponse got;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getCampaignNegativeCriteria, &get, &got), SOAP_OK);
  ASSERT_NE(got.getCampaignNegativeCriteriaReturn, nullptr);
  ASSERT_EQ(got.getCampaignNegativeCriteriaReturn->size(), 2u);
  std::vector<std::unique_ptr<AbstractCriterionItem>> items;
  // The local id 4 and campaign id 11 are handed in by the caller and become the parents of each
  // item.
  for (crits::ns1__Criterion* criterion : *got.getCampaignNegativeCriteriaReturn)
    items.emplace_back(
        AbstractCriterionItem::MakeCampaignNegativeFromSoap(criterion, NORMAL, 4, 11));
  // Clears what was held back from the request, since the downloaded keyword cannot have it. The
  // website had neither a bid nor a destination URL, so it is compared as it is.
  keyword.set_max_cpc(0);
  keyword.set_destination_url("");
  for (const auto& item : items) {
    EXPECT_TRUE(item->is_campaign_negative());
    EXPECT_TRUE(item->negative());
    // For a campaign negative the parent is the campaign, so these give 4 and 11 and not an ad
    // group's ids.
    EXPECT_EQ(item->LocalParentId(), 4);
    EXPECT_EQ(item->NonLocalParentId(), 11);
  }
  EXPECT_EQ(items[0]->DifferingFieldsMask(&keyword), 0u);
  EXPECT_EQ(items[1]->DifferingFieldsMask(&website), 0u);
}

// Binds the shared fixture to the creative proxy and its namespace table.
class CreativeMessagesTest : public ryx_wire::ServiceFixture<crs::Creative> {
 protected:
  CreativeMessagesTest() : ServiceFixture("CreativeService", crs_namespaces) {}
};

TEST_F(CreativeMessagesTest, AddedCreativeCarriesEveryField) {
  RyxCreativeItem creative;
  creative.set_ad_group_id(21);
  creative.set_status(RyxCreativeItem::STATUS_PAUSED);
  creative.set_headline(kUtf8Text);
  creative.set_description1("one");
  creative.set_description2("two");
  creative.set_display_url("shop.example");
  creative.set_destination_url("http://shop.example/");
  // The call takes a list even for one creative, and the element is still owned here, so it is
  // deleted by hand after the call.
  std::vector<crs::ns1__Creative*> batch = {creative.ToSoapCreative(kAllFieldsMask)};
  crs::_ns1__addCreativeList request;
  request.creatives = &batch;
  crs::_ns1__addCreativeListResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__addCreativeList, &request, &response), SOAP_OK);
  RyxCreativeItem::DeleteSoapCreative(batch[0]);
  ExpectRequest("addCreativeList", {"ns1:creatives"});
  // The id and the disapproved flag are in the message although the test sets neither, so an add
  // carries them with their default values.
  EXPECT_EQ(ryx_wire::Children(LastXml(), "ns1:creatives"),
            (std::vector<std::string>{"ns1:adGroupId", "ns1:description1", "ns1:description2",
                                      "ns1:destinationUrl", "ns1:disapproved", "ns1:displayUrl",
                                      "ns1:headline", "ns1:id", "ns1:status"}));
  // Reads the model directly, where the status is the service's own word: STATUS_PAUSED is stored
  // as "Paused".
  json stored = service_.Model()["accounts"][0]["creatives"][0];
  EXPECT_EQ(stored["headline"], kUtf8Text);
  EXPECT_EQ(stored["status"], "Paused");
  EXPECT_EQ(stored["displayUrl"], "shop.example");
}

}  // namespace
