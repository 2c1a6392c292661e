// Every creative operation against the loopback test service: the request
// as the service received it (element names, order, values) and the
// response as read into the records.

#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bindings/tests/wire_test_support.h"
#include "crsCreativeProxy.h"
#include "crsH.h"

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// The bytes are spelled out so that the value does not depend on the source file's encoding. A hex
// escape runs on for as long as hex digits follow; \xBC ends where it should because n is not one.
constexpr const char kUtf8Text[] = "m\xC3\xBCnchen \xE5\x8C\x97\xE4\xBA\xAC";  // münchen 北京

// The fixture base is given the proxy type, and the tests use its helpers: Call runs an operation,
// ExpectRequest checks the operation name and the child elements in order, and LastXml gives the
// request text for closer checks.
class CreativeWireTest : public ryx_wire::ServiceFixture<crs::Creative> {
 protected:
  CreativeWireTest() : ServiceFixture("CreativeService", crs_namespaces) {}

  // The base class is set up first, and the seed data goes in afterwards, before each test body
  // runs.
  void SetUp() override {
    ServiceFixture::SetUp();
    // The tests rely on this data and its order. Ad group 21 holds creatives 51 (text, Paused) and
    // 53 (required members only), and group 22 holds 52 (image, Disabled). There is one statistics
    // row, for 51, and one policy finding, raised by the text "free". Adding or moving an entry
    // changes the sizes and positions expected below.
    Seed({{"creatives",
           {{{"adGroupId", 21},
             {"id", 51},
             {"headline", kUtf8Text},
             {"description1", "one"},
             {"description2", "two"},
             {"destinationUrl", "http://d.example/"},
             {"displayUrl", "d.example"},
             {"disapproved", true},
             {"status", "Paused"},
             {"exemptionRequest", "please"}},
            {{"adGroupId", 22},
             {"id", 52},
             {"destinationUrl", "http://i.example/"},
             {"displayUrl", "i.example"},
             {"disapproved", false},
             {"status", "Disabled"},
             {"image",
              {{"name", "banner"},
               {"data", "AAEC"},
               {"width", 300},
               {"height", 250},
               {"type", "flash"},
               {"mimeType", "image/png"}}}},
            {{"adGroupId", 21},
             {"id", 53},
             {"destinationUrl", ""},
             {"displayUrl", ""},
             {"disapproved", false}}}},
          {"creative_stats",
           {{{"averagePosition", 1.75},
             {"clicks", 8},
             {"conversionRate", 0.125},
             {"conversions", 1},
             {"cost", 330000},
             {"id", 51},
             {"impressions", 64}}}},
          {"policy_findings",
           {{{"match", "free"}, {"code", 121}, {"field", "headline"}, {"detail", "claims"}}}}});
  }

  // Returns the creatives of the first account by value, so a result taken before a call does not
  // show what the call changed. Positions 0 to 2 are the seeded entries and 3 is the first one
  // added.
  json ModelCreatives() { return service_.Model()["accounts"][0]["creatives"]; }
};

TEST_F(CreativeWireTest, GetAllCreativesListReadsTextAndImageAds) {
  // A vector is sent as one element per entry with no wrapper around them, so two ids give two
  // adGroupIds elements.
  std::vector<int> ids = {21, 22};
  crs::_ns1__getAllCreativesList request;
  request.adGroupIds = &ids;
  crs::_ns1__getAllCreativesListResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getAllCreativesList, &request, &response), SOAP_OK);
  ExpectRequest("getAllCreativesList", {"ns1:adGroupIds", "ns1:adGroupIds"});
  // The SOAPAction header is present but empty: its value is the two quote characters themselves.
  EXPECT_EQ(LastRequest()["soap_action"], "\"\"");

  ASSERT_NE(response.getAllCreativesListReturn, nullptr);
  // Both groups together give three creatives, in seeded order and not grouped by ad group: 51,
  // 52, 53. That is why the image ad of group 22 sits at position 1, between the two of group 21.
  ASSERT_EQ(response.getAllCreativesListReturn->size(), 3u);
  const crs::ns1__Creative* text_ad = (*response.getAllCreativesListReturn)[0];
  EXPECT_EQ(text_ad->adGroupId, 21);
  EXPECT_EQ(text_ad->id, 51);
  // The optional texts are pointers, so they are asserted before being dereferenced; a missing one
  // then ends the test instead of crashing it.
  ASSERT_TRUE(text_ad->headline && text_ad->description1 && text_ad->description2);
  EXPECT_EQ(*text_ad->headline, kUtf8Text);
  EXPECT_EQ(*text_ad->description1, "one");
  EXPECT_EQ(*text_ad->description2, "two");
  EXPECT_EQ(text_ad->destinationUrl, "http://d.example/");
  EXPECT_EQ(text_ad->displayUrl, "d.example");
  EXPECT_TRUE(text_ad->disapproved);
  ASSERT_NE(text_ad->status, nullptr);
  EXPECT_EQ(*text_ad->status, crs::ns1__AdStatus__Paused);
  ASSERT_NE(text_ad->exemptionRequest, nullptr);
  EXPECT_EQ(*text_ad->exemptionRequest, "please");
  EXPECT_EQ(text_ad->image, nullptr);

  const crs::ns1__Creative* image_ad = (*response.getAllCreativesListReturn)[1];
  ASSERT_NE(image_ad->image, nullptr);
  const crs::ns1__Image* image = image_ad->image;
  EXPECT_EQ(image->name, "banner");
  ASSERT_NE(image->data, nullptr);
  // The four base64 characters "AAEC" decode to the three bytes 0, 1, 2. The leading zero byte
  // shows that the data is not cut off as a C string would be.
  ASSERT_EQ(image->data->__size, 3);
  EXPECT_EQ(image->data->__ptr[0], 0);
  EXPECT_EQ(image->data->__ptr[2], 2);
  ASSERT_TRUE(image->width && image->height && image->type && image->mimeType);
  EXPECT_EQ(*image->width, 300);
  EXPECT_EQ(*image->height, 250);
  EXPECT_EQ(*image->type, crs::ns1__ImageType__flash);
  EXPECT_EQ(*image->mimeType, "image/png");
  // The seed has no imageUrl, and an element that was not sent leaves its pointer null.
  EXPECT_EQ(image->imageUrl, nullptr);

  // Creative 53 shows the two kinds of missing value side by side: an optional member without an
  // element is null, while a required text sent empty is an empty string.
  const crs::ns1__Creative* bare = (*response.getAllCreativesListReturn)[2];
  EXPECT_EQ(bare->status, nullptr);
  EXPECT_EQ(bare->headline, nullptr);
  EXPECT_EQ(bare->destinationUrl, "");
}

TEST_F(CreativeWireTest, SingleAdGroupOperationsSendTheirMembers) {
  crs::_ns1__getAllCreatives all;
  all.adGroupId = 21;
  crs::_ns1__getAllCreativesResponse all_response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getAllCreatives, &all, &all_response), SOAP_OK);
  ExpectRequest("getAllCreatives", {"ns1:adGroupId"});
  ASSERT_NE(all_response.getAllCreativesReturn, nullptr);
  // Creatives 51 and 53 belong to group 21; 52 belongs to 22 and is left out.
  EXPECT_EQ(all_response.getAllCreativesReturn->size(), 2u);

  crs::_ns1__getActiveCreatives active;
  // Group 22 contains only creative 52, which is Disabled, so the service has nothing to return.
  active.adGroupId = 22;
  crs::_ns1__getActiveCreativesResponse active_response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getActiveCreatives, &active, &active_response), SOAP_OK);
  ExpectRequest("getActiveCreatives", {"ns1:adGroupId"});
  EXPECT_EQ(active_response.getActiveCreativesReturn, nullptr);  // none active: no list

  std::vector<int> ids = {21};
  crs::_ns1__getActiveCreativesList active_list;
  active_list.adGroupIds = &ids;
  crs::_ns1__getActiveCreativesListResponse active_list_response;
  ASSERT_EQ(
      Call(&crs::Creative::__ns1__getActiveCreativesList, &active_list, &active_list_response),
      SOAP_OK);
  ExpectRequest("getActiveCreativesList", {"ns1:adGroupIds"});
  ASSERT_NE(active_list_response.getActiveCreativesListReturn, nullptr);
  // Creative 51 comes first in group 21 but is Paused, so the first active one is 53, which has no
  // status at all.
  EXPECT_EQ((*active_list_response.getActiveCreativesListReturn)[0]->id, 53);

  crs::_ns1__getCreative one;
  one.adGroupId = 21;
  one.creativeId = 53;
  crs::_ns1__getCreativeResponse one_response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getCreative, &one, &one_response), SOAP_OK);
  ExpectRequest("getCreative", {"ns1:adGroupId", "ns1:creativeId"});
  ASSERT_NE(one_response.getCreativeReturn, nullptr);
  EXPECT_EQ(one_response.getCreativeReturn->id, 53);
}

TEST_F(CreativeWireTest, RequiredMembersAreAlwaysWrittenInWireOrder) {
  // Sets only the ad group, to show what the writer adds by itself: value members go out with
  // their defaults, giving five elements, while the null pointer members give none.
  crs::ns1__Creative creative;
  creative.adGroupId = 21;
  crs::_ns1__addCreative request;
  request.creative = &creative;
  crs::_ns1__addCreativeResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__addCreative, &request, &response), SOAP_OK);
  ExpectRequest("addCreative", {"ns1:creative"});
  const std::string xml = LastXml();
  // The elements follow the fixed order of the message, here alphabetical, whatever order the
  // caller filled them in.
  EXPECT_EQ(ryx_wire::Children(xml, "ns1:creative"),
            (Names{"ns1:adGroupId", "ns1:destinationUrl", "ns1:disapproved", "ns1:displayUrl",
                   "ns1:id"}));
  // An unset required text is still sent, as an empty element, and an unset bool is sent as false.
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:destinationUrl"), "");
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:disapproved"), "false");
  ASSERT_NE(response.addCreativeReturn, nullptr);
  // The test service numbers new creatives from 5000, ignoring the id of 0 that the request
  // carried.
  EXPECT_EQ(response.addCreativeReturn->id, 5000);
}

TEST_F(CreativeWireTest, AddCreativeListWritesTextAdsAndReturnsIdsInOrder) {
  std::string headline = kUtf8Text;
  std::string empty;
  std::string line = "line";
  crs::ns1__AdStatus paused = crs::ns1__AdStatus__Paused;
  crs::ns1__Creative first;
  first.status = &paused;  // filled out of order on purpose
  first.headline = &headline;
  // Both descriptions point at the same string. The record only refers to its texts, so these
  // locals have to outlive the call.
  first.description2 = &line;
  first.description1 = &line;
  first.displayUrl = "shop.example";
  first.destinationUrl = "http://shop.example/";
  first.adGroupId = 21;
  crs::ns1__Creative second;
  second.adGroupId = 22;
  second.headline = &empty;  // an empty text is still an element
  // The batch holds pointers to locals and does not own them; the order of the entries is the
  // order in which they are sent and numbered.
  std::vector<crs::ns1__Creative*> batch = {&first, &second};
  crs::_ns1__addCreativeList request;
  request.creatives = &batch;
  crs::_ns1__addCreativeListResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__addCreativeList, &request, &response), SOAP_OK);
  ExpectRequest("addCreativeList", {"ns1:creatives", "ns1:creatives"});
  const std::string xml = LastXml();
  // These are the children of the first creative: the second has neither descriptions nor status.
  // The nine names are in message order although the status was assigned first and the ad group
  // last.
  EXPECT_EQ(ryx_wire::Children(xml, "ns1:creatives"),
            (Names{"ns1:adGroupId", "ns1:description1", "ns1:description2", "ns1:destinationUrl",
                   "ns1:disapproved", "ns1:displayUrl", "ns1:headline", "ns1:id", "ns1:status"}));
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:headline"), kUtf8Text);
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:status"), "Paused");
  // No element carries a type attribute; its declared type is enough for the reader.
  EXPECT_EQ(xml.find("xsi:type"), std::string::npos);
  // The second creative's headline points at an empty string, which is written as an empty
  // element. A null pointer would have left the element out.
  EXPECT_NE(xml.find("<ns1:headline/>"), std::string::npos);

  ASSERT_NE(response.addCreativeListReturn, nullptr);
  ASSERT_EQ(response.addCreativeListReturn->size(), 2u);
  EXPECT_EQ((*response.addCreativeListReturn)[0]->id, 5000);
  EXPECT_EQ(*(*response.addCreativeListReturn)[0]->headline, kUtf8Text);
  // The ids follow the batch order, 5000 then 5001, so a caller can pair results with its own
  // entries by position.
  EXPECT_EQ((*response.addCreativeListReturn)[1]->id, 5001);
  // Reads the service's stored copy as well, at position 3 after the three seeded entries, to show
  // that the UTF-8 text arrived intact and was not merely echoed.
  EXPECT_EQ(ModelCreatives()[3]["headline"], kUtf8Text);

  // No list at all: the bare request element.
  request.creatives = nullptr;
  ASSERT_EQ(Call(&crs::Creative::__ns1__addCreativeList, &request, &response), SOAP_OK);
  // An empty list of names means the request element has no children: a null list is a valid
  // request and not an error.
  ExpectRequest("addCreativeList", {});
}

TEST_F(CreativeWireTest, UpdateCreativesNamesEachEntryCreative) {
  std::string headline = "new headline";
  crs::ns1__AdStatus disabled = crs::ns1__AdStatus__Disabled;
  crs::ns1__Creative one;
  one.adGroupId = 21;
  one.id = 51;
  one.headline = &headline;
  crs::ns1__Creative two;
  two.adGroupId = 21;
  two.id = 53;
  two.status = &disabled;
  std::vector<crs::ns1__Creative*> batch = {&one, &two};
  crs::_ns1__updateCreatives request;
  // The member name creative is used for each element, unlike the creatives of addCreativeList.
  request.creative = &batch;
  crs::_ns1__updateCreativesResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__updateCreatives, &request, &response), SOAP_OK);
  ExpectRequest("updateCreatives", {"ns1:creative", "ns1:creative"});
  // Fetched after the call, since the result is a copy. Ids 51 and 53 are at positions 0 and 2, so
  // the update is matched by id and not by place in the batch.
  json creatives = ModelCreatives();
  EXPECT_EQ(creatives[0]["headline"], "new headline");
  EXPECT_EQ(creatives[2]["status"], "Disabled");
}

TEST_F(CreativeWireTest, GetCreativeStatsSendsEveryRequiredMember) {
  std::vector<int> ids = {51, 53};
  crs::_ns1__getCreativeStats request;
  request.adGroupId = 21;
  request.creativeIds = &ids;
  request.startDay = "2024-03-01";
  request.endDay = "2024-03-31";
  crs::_ns1__getCreativeStatsResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getCreativeStats, &request, &response), SOAP_OK);
  // The order here is that of the message and not alphabetical: startDay comes before endDay. The
  // two ids appear as two creativeIds elements.
  ExpectRequest("getCreativeStats", {"ns1:adGroupId", "ns1:creativeIds", "ns1:creativeIds",
                                     "ns1:startDay", "ns1:endDay", "ns1:inPST"});
  // The request never sets inPST, yet the element is written with the default.
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:inPST"), "false");
  ASSERT_NE(response.getCreativeStatsReturn, nullptr);
  // Two ids were asked for but only 51 has a seeded row, so the answer is shorter than the
  // request. Rows have to be matched by their id and not by position.
  ASSERT_EQ(response.getCreativeStatsReturn->size(), 1u);
  const crs::ns1__StatsRecord* row = (*response.getCreativeStatsReturn)[0];
  EXPECT_EQ(row->id, 51);
  // Values such as 1.75 and 0.125 have exact binary forms, so the trip through text adds no
  // rounding.
  EXPECT_DOUBLE_EQ(row->averagePosition, 1.75);
  EXPECT_EQ(row->clicks, 8);
  EXPECT_DOUBLE_EQ(row->conversionRate, 0.125);
  EXPECT_EQ(row->conversions, 1);
  EXPECT_EQ(row->cost, 330000);
  EXPECT_EQ(row->impressions, 64);
}

TEST_F(CreativeWireTest, PolicyChecksSendTargetsInTheCampaignOrderAndReadFindings) {
  // Contains the seeded match "free", which is what makes the service return its finding.
  std::string headline = "free shipping";
  crs::ns1__Creative creative;
  creative.headline = &headline;
  std::vector<std::string> languages = {"en", "fr"};
  crs::ns1__LanguageTarget language;
  language.languages = &languages;
  std::vector<std::string> countries = {"US", "CA"};
  std::vector<std::string> cities = {"Boston"};
  std::vector<std::string> regions = {"US-MA"};
  crs::ns1__GeoTarget geo;
  // Regions are filled first, yet the request must carry cities, countries, regions. Metros stay
  // null and so have no element.
  geo.regions = &regions;
  geo.countries = &countries;
  geo.cities = &cities;

  std::vector<crs::ns1__Creative*> batch = {&creative};
  crs::_ns1__checkCreativeList list;
  list.creatives = &batch;
  list.languageTarget = &language;
  list.geoTarget = &geo;
  crs::_ns1__checkCreativeListResponse list_response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__checkCreativeList, &list, &list_response), SOAP_OK);
  ExpectRequest("checkCreativeList", {"ns1:creatives", "ns1:languageTarget", "ns1:geoTarget"});
  // Two countries give two elements in a row, so four children come from three lists.
  EXPECT_EQ(ryx_wire::Children(LastXml(), "ns1:geoTarget"),
            (Names{"ns1:cities", "ns1:countries", "ns1:countries", "ns1:regions"}));
  EXPECT_EQ(ryx_wire::Children(LastXml(), "ns1:languageTarget"),
            (Names{"ns1:languages", "ns1:languages"}));
  ASSERT_NE(list_response.checkCreativeListReturn, nullptr);
  ASSERT_EQ(list_response.checkCreativeListReturn->size(), 1u);
  const crs::ns1__ApiError* finding = (*list_response.checkCreativeListReturn)[0];
  // The batch has one creative, and the finding refers to it as entry 0.
  EXPECT_EQ(finding->index, 0);
  EXPECT_EQ(finding->code, 121);
  EXPECT_EQ(finding->detail, "claims");
  ASSERT_NE(finding->field, nullptr);
  EXPECT_EQ(*finding->field, "headline");

  // The targets are left null here, so only the creative is sent; the finding is still returned,
  // since it depends on the headline.
  crs::_ns1__checkCreative single;
  single.creative = &creative;
  crs::_ns1__checkCreativeResponse single_response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__checkCreative, &single, &single_response), SOAP_OK);
  ExpectRequest("checkCreative", {"ns1:creative"});
  ASSERT_NE(single_response.checkCreativeReturn, nullptr);
  EXPECT_EQ(single_response.checkCreativeReturn->size(), 1u);
}

TEST_F(CreativeWireTest, ReaderSkipsForeignElementsAndKeepsNilEntries) {
  // Replaces the service's answer with this text, to feed the reader shapes that the seeded data
  // does not produce: an unknown element with an id nested inside it, a repeated id, an image
  // without a name and a nil entry.
  ScriptRaw("getAllCreativesList",
            "<ns1:getAllCreativesListResponse>"
            "<ns1:getAllCreativesListReturn><ns1:id>1</ns1:id><ns1:bogus><ns1:id>9</ns1:id>"
            "</ns1:bogus><ns1:adGroupId>4</ns1:adGroupId><ns1:id>2</ns1:id>"
            "<ns1:image><ns1:width>10</ns1:width></ns1:image></ns1:getAllCreativesListReturn>"
            "<ns1:getAllCreativesListReturn xsi:nil=\"true\"/>"
            "</ns1:getAllCreativesListResponse>");
  // The request needs no ad groups because the answer is already fixed.
  crs::_ns1__getAllCreativesList request;
  crs::_ns1__getAllCreativesListResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getAllCreativesList, &request, &response), SOAP_OK);
  ASSERT_NE(response.getAllCreativesListReturn, nullptr);
  // The nil entry counts towards the size, so positions in the list still match those in the
  // message.
  ASSERT_EQ(response.getAllCreativesListReturn->size(), 2u);
  const crs::ns1__Creative* creative = (*response.getAllCreativesListReturn)[0];
  // The nested 9 must not leak out of the unknown element either: it is skipped together with its
  // contents.
  EXPECT_EQ(creative->id, 1);  // the second ns1:id is skipped
  EXPECT_EQ(creative->adGroupId, 4);
  ASSERT_NE(creative->image, nullptr);  // an image without its name is accepted
  EXPECT_EQ(creative->image->name, "");
  // A nil entry is kept as a null pointer, so code that walks a returned list has to check each
  // entry before using it.
  EXPECT_EQ((*response.getAllCreativesListReturn)[1], nullptr);
}

TEST_F(CreativeWireTest, StatsRowsAreReadInAnyOrder) {
  // The row gives its members out of the usual order and mixes in unknown elements at both levels,
  // before the row and inside it.
  ScriptRaw("getCreativeStats",
            "<ns1:getCreativeStatsResponse><ns1:note>x</ns1:note>"
            "<ns1:getCreativeStatsReturn><ns1:impressions>9</ns1:impressions>"
            "<ns1:id>5</ns1:id><ns1:extra/><ns1:averagePosition>2.5</ns1:averagePosition>"
            "</ns1:getCreativeStatsReturn></ns1:getCreativeStatsResponse>");
  crs::_ns1__getCreativeStats request;
  request.startDay = request.endDay = "2024-03-01";
  crs::_ns1__getCreativeStatsResponse response;
  ASSERT_EQ(Call(&crs::Creative::__ns1__getCreativeStats, &request, &response), SOAP_OK);
  ASSERT_NE(response.getCreativeStatsReturn, nullptr);
  ASSERT_EQ(response.getCreativeStatsReturn->size(), 1u);
  const crs::ns1__StatsRecord* row = (*response.getCreativeStatsReturn)[0];
  EXPECT_EQ(row->impressions, 9);
  EXPECT_EQ(row->id, 5);
  EXPECT_DOUBLE_EQ(row->averagePosition, 2.5);
  // The row has no conversions element, and the member then reads 0 and not an indeterminate
  // value.
  EXPECT_EQ(row->conversions, 0);
}

}  // namespace
