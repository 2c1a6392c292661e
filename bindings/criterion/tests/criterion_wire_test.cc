// Every criterion operation against the loopback test service: the request
// as the service received it (element names, order, xsi:type, values) and
// the response as read into the records, each criterion as the class its
// xsi:type names.

#include "envH.h"  // first: the request header type

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "bindings/fault_detail.h"
#include "bindings/tests/wire_test_support.h"
#include "critsCriterionProxy.h"
#include "critsH.h"

namespace {

using nlohmann::json;
using Names = std::vector<std::string>;

// The text takes 15 bytes for 10 characters, with two-byte and three-byte sequences among them. A
// step that converted to a single-byte character set, or counted characters as bytes, would change
// it.
constexpr const char kUtf8Text[] = "m\xC3\xBCnchen \xE5\x8C\x97\xE4\xBA\xAC";  // münchen 北京
constexpr LONG64 kBigId = 3000000000LL;                                        // above 2^31

// Each test starts from the same seeded account and drives the proxy through the base fixture's
// helpers. Tests look at three things in turn: the status, the request as the service received it,
// and the records or the service's state afterwards.
class CriterionWireTest : public ryx_wire::ServiceFixture<crits::Criterion> {
 protected:
  CriterionWireTest() : ServiceFixture("CriterionService", crits_namespaces) {}

  void SetUp() override {
    ServiceFixture::SetUp();
    // The tests count on this data. Ad group 21 has two criteria, 22 and 23 have one each, and the
    // four take positions 0 to 3 in the model. The last two rows have no xsi:type, so they come
    // back as the base class. Adding or moving a row changes the sizes and indexes expected below.
    Seed({{"criteria",
           {{{"xsi:type", "Keyword"},
             {"adGroupId", 21},
             {"id", kBigId},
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
             {"adGroupId", 22},
             {"id", 31},
             {"criterionType", "Website"},
             {"url", "site.example"},
             {"maxCpm", 700000}},
            {{"adGroupId", 21}, {"id", 32}, {"criterionType", "Keyword"}},
            {{"adGroupId", 23}, {"id", 33}}}},
          {"campaign_negatives",
           {{{"campaignId", 7},
             {"criteria",
              {{{"xsi:type", "Keyword"},
                {"adGroupId", 0},
                {"id", 41},
                {"text", "cheap"},
                {"criterionType", "Keyword"},
                {"negative", true}}}}}}},
          {"deleted_criteria", {{{"adGroupId", 21}, {"id", kBigId + 1}}}},
          {"criterion_stats",
           {{{"averagePosition", 3.25},
             {"clicks", 4},
             {"conversionRate", 0.5},
             {"conversions", 2},
             {"cost", 990000},
             {"id", kBigId},
             {"impressions", 77}}}},
          {"policy_findings",
           {{{"match", "casino"},
             {"code", 121},
             {"field", "text"},
             {"detail", "gambling"},
             {"isExemptable", true}}}}});
  }

  // Returns the service's current state as a separate JSON value, so a test can see what a write
  // changed without relying on the response. It has to be called again after each write, as an
  // earlier result does not follow.
  json ModelAccount() { return service_.Model()["accounts"][0]; }
};

TEST_F(CriterionWireTest, GetAllCriteriaListReadsEachCriterionAsItsXsiTypeClass) {
  std::vector<int> ids = {21, 22};
  crits::_ns1__getAllCriteriaList request;
  // The request holds only a pointer to the vector, which therefore has to outlive the call. The
  // same goes for every list and optional value in these tests.
  request.adGroupIds = &ids;
  crits::_ns1__getAllCriteriaListResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getAllCriteriaList, &request, &response), SOAP_OK);
  // Two ids give two sibling elements of the same name, since the list has no wrapper element.
  ExpectRequest("getAllCriteriaList", {"ns1:adGroupIds", "ns1:adGroupIds"});
  // The header's value is a pair of quote characters, which is how an empty SOAPAction is sent.
  EXPECT_EQ(LastRequest()["soap_action"], "\"\"");

  ASSERT_NE(response.getAllCriteriaListReturn, nullptr);
  // Groups 21 and 22 hold three criteria between them; id 33 belongs to group 23 and must not
  // appear.
  ASSERT_EQ(response.getAllCriteriaListReturn->size(), 3u);
  // The list is typed by the base class, so the cast is the actual check: it gives null if the
  // parser built a plain ns1__Criterion.
  auto* keyword = dynamic_cast<crits::ns1__Keyword*>((*response.getAllCriteriaListReturn)[0]);
  ASSERT_NE(keyword, nullptr);
  EXPECT_EQ(keyword->adGroupId, 21);
  EXPECT_EQ(keyword->id, kBigId);
  // Optional members are null when their element is absent, so they are asserted before being
  // dereferenced. ASSERT leaves the test at once, where EXPECT would go on into the null pointer.
  ASSERT_TRUE(keyword->text && keyword->type && keyword->maxCpc && keyword->minCpc);
  EXPECT_EQ(*keyword->text, kUtf8Text);
  EXPECT_EQ(*keyword->type, crits::ns1__KeywordType__Phrase);
  EXPECT_EQ(*keyword->maxCpc, 500000);
  EXPECT_EQ(*keyword->minCpc, 100000);
  ASSERT_TRUE(keyword->status && keyword->negative && keyword->paused && keyword->criterionType);
  EXPECT_EQ(*keyword->status, crits::ns1__CriterionStatus__Disabled);
  // A pointer to false differs from a null pointer: the element was sent, and its value was false.
  EXPECT_FALSE(*keyword->negative);
  EXPECT_TRUE(*keyword->paused);
  EXPECT_EQ(*keyword->criterionType, "Keyword");
  ASSERT_NE(keyword->destinationUrl, nullptr);
  EXPECT_EQ(*keyword->destinationUrl, "http://a.example/");

  auto* website = dynamic_cast<crits::ns1__Website*>((*response.getAllCriteriaListReturn)[1]);
  ASSERT_NE(website, nullptr);
  ASSERT_TRUE(website->url && website->maxCpm);
  EXPECT_EQ(*website->url, "site.example");
  EXPECT_EQ(*website->maxCpm, 700000);

  // Without xsi:type the base class, whatever criterionType says.
  const crits::ns1__Criterion* plain = (*response.getAllCriteriaListReturn)[2];
  // soap_type() reports the object's own class. A dynamic_cast to the base would prove nothing,
  // because it succeeds for keywords and websites too.
  EXPECT_EQ(plain->soap_type(), SOAP_TYPE_crits_ns1__Criterion);
  EXPECT_EQ(plain->id, 32);
  // The seed gives this criterion no status, and an absent element must stay null instead of
  // turning into Normal, which is value 0.
  EXPECT_EQ(plain->status, nullptr);
}

// The criteria live on the stack and are only pointed to, so the test keeps ownership of them
// during the call.
TEST_F(CriterionWireTest, AddCriteriaWritesXsiTypeAndMembersInOrder) {
  std::string text = kUtf8Text;
  crits::ns1__KeywordType exact = crits::ns1__KeywordType__Exact;
  LONG64 max_cpc = 800000;
  bool no = false;
  std::string destination;
  crits::ns1__Keyword keyword;
  keyword.type = &exact;  // filled out of order on purpose
  keyword.text = &text;
  keyword.maxCpc = &max_cpc;
  keyword.paused = &no;
  keyword.negative = &no;
  keyword.destinationUrl = &destination;  // empty, still written
  keyword.adGroupId = 21;
  std::string url = "new.example";
  crits::ns1__Website website;
  website.adGroupId = 22;
  website.url = &url;
  website.negative = &no;
  website.paused = &no;
  // One batch mixes both classes through base pointers, so the xsi:type on each element is what
  // tells the service which class it got.
  std::vector<crits::ns1__Criterion*> batch = {&keyword, &website};
  crits::_ns1__addCriteria request;
  request.newCriteria = &batch;
  crits::_ns1__addCriteriaResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__addCriteria, &request, &response), SOAP_OK);
  ExpectRequest("addCriteria", {"ns1:newCriteria", "ns1:newCriteria"});
  const std::string xml = LastXml();
  const std::string first = ryx_wire::StartTag(xml, "ns1:newCriteria");
  EXPECT_NE(first.find("xsi:type=\"ns1:Keyword\""), std::string::npos) << first;
  // The search for the second tag starts just past the first one, at its position plus its length;
  // otherwise the same tag would be found again.
  const std::string second =
      ryx_wire::StartTag(xml, "ns1:newCriteria", xml.find(first) + first.size());
  EXPECT_NE(second.find("xsi:type=\"ns1:Website\""), std::string::npos) << second;
  // Base members come first, then the keyword's own, each group in declaration order. id was never
  // assigned but is written because it is required. criterionType, exemptionRequest, language,
  // status and minCpc are null and leave no element.
  EXPECT_EQ(ryx_wire::Children(xml, "ns1:newCriteria"),
            (Names{"ns1:adGroupId", "ns1:destinationUrl", "ns1:id", "ns1:negative", "ns1:paused",
                   "ns1:maxCpc", "ns1:text", "ns1:type"}));
  // The list of children above shows that the element is present; this shows that it has no
  // content.
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:destinationUrl"), "");
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:type"), "Exact");
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:text"), kUtf8Text);

  ASSERT_NE(response.addCriteriaReturn, nullptr);
  ASSERT_EQ(response.addCriteriaReturn->size(), 2u);
  // The test service numbers new criteria from 5000 in request order, so the ids also show that
  // the response keeps the order of the batch.
  EXPECT_EQ((*response.addCriteriaReturn)[0]->id, 5000);
  EXPECT_NE(dynamic_cast<crits::ns1__Keyword*>((*response.addCriteriaReturn)[0]), nullptr);
  EXPECT_EQ((*response.addCriteriaReturn)[1]->id, 5001);
  EXPECT_NE(dynamic_cast<crits::ns1__Website*>((*response.addCriteriaReturn)[1]), nullptr);
  // The seeded criteria fill positions 0 to 3, so the new keyword is at 4. Reading it from the
  // model shows that the UTF-8 text arrived unchanged.
  EXPECT_EQ(ModelAccount()["criteria"][4]["text"], kUtf8Text);
}

// The id is too large for a signed 32-bit integer, so a narrowing anywhere on the way out or back
// would change it.
TEST_F(CriterionWireTest, CriterionIdListsCarry64BitIds) {
  std::vector<LONG64> ids = {kBigId};
  crits::_ns1__getCriteria get;
  get.adGroupId = 21;
  get.criterionIds = &ids;
  crits::_ns1__getCriteriaResponse got;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getCriteria, &get, &got), SOAP_OK);
  ExpectRequest("getCriteria", {"ns1:adGroupId", "ns1:criterionIds"});
  // Cut to 32 bits, the id would have been written as -1294967296.
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:criterionIds"), "3000000000");
  ASSERT_NE(got.getCriteriaReturn, nullptr);
  ASSERT_EQ(got.getCriteriaReturn->size(), 1u);
  EXPECT_EQ((*got.getCriteriaReturn)[0]->id, kBigId);

  crits::_ns1__removeCriteria remove;
  remove.adGroupId = 21;
  remove.criterionIds = &ids;
  crits::_ns1__removeCriteriaResponse removed;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__removeCriteria, &remove, &removed), SOAP_OK);
  ExpectRequest("removeCriteria", {"ns1:adGroupId", "ns1:criterionIds"});
  // One of the four seeded criteria is gone, so the id was matched at its full width.
  EXPECT_EQ(ModelAccount()["criteria"].size(), 3u);

  std::vector<LONG64> none;
  // An empty vector writes no criterionIds element at all, and the required adGroupId is still
  // sent.
  remove.criterionIds = &none;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__removeCriteria, &remove, &removed), SOAP_OK);
  ExpectRequest("removeCriteria", {"ns1:adGroupId"});
}

// The list's element is matched by its exact name, so "ns1:criteria", as other operations spell
// it, would not do here.
TEST_F(CriterionWireTest, UpdateCriteriaNamesItsListWithACapital) {
  std::string text = "changed";
  crits::ns1__Keyword keyword;
  keyword.adGroupId = 21;
  keyword.id = kBigId;
  keyword.text = &text;
  std::vector<crits::ns1__Criterion*> batch = {&keyword};
  crits::_ns1__updateCriteria request;
  request.Criteria = &batch;
  crits::_ns1__updateCriteriaResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__updateCriteria, &request, &response), SOAP_OK);
  ExpectRequest("updateCriteria", {"ns1:Criteria"});
  // The model is read instead of the response, because the update response has no members besides
  // its context.
  EXPECT_EQ(ModelAccount()["criteria"][0]["text"], "changed");

  // An empty list is the bare request element.
  std::vector<crits::ns1__Criterion*> none;
  request.Criteria = &none;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__updateCriteria, &request, &response), SOAP_OK);
  ExpectRequest("updateCriteria", {});
}

// The batch pairs a seeded id with 404, which the seed does not contain. The known item comes
// first, so the error has to point at position 1.
TEST_F(CriterionWireTest, RefusedUpdateLeavesTheFaultWithItsItemErrorsInTheContext) {
  crits::ns1__Keyword known;
  known.adGroupId = 21;
  known.id = kBigId;
  crits::ns1__Keyword unknown;
  unknown.adGroupId = 21;
  unknown.id = 404;
  std::vector<crits::ns1__Criterion*> batch = {&known, &unknown};
  crits::_ns1__updateCriteria request;
  request.Criteria = &batch;
  crits::_ns1__updateCriteriaResponse response;
  // A fault is reported through the status, and its detail has to be taken from the proxy's
  // context, not from the response.
  ASSERT_EQ(Call(&crits::Criterion::__ns1__updateCriteria, &request, &response), SOAP_FAULT);
  // The unqualified ns1__ApiException is the global type, not the one in crits. The fault belongs
  // to the proxy's context, so the pointer is used while the proxy is alive.
  const ns1__ApiException* fault = FaultApiException(proxy_.soap);
  ASSERT_NE(fault, nullptr);
  EXPECT_EQ(fault->code, 5);
  ASSERT_NE(fault->errors, nullptr);
  ASSERT_EQ(fault->errors->size(), 1u);
  // Positions count from zero, so 1 is the second item, and the known item contributes no entry of
  // its own.
  EXPECT_EQ((*fault->errors)[0]->index, 1);
}

TEST_F(CriterionWireTest, GetCriterionStatsSendsEveryRequiredMember) {
  std::vector<LONG64> ids = {kBigId};
  // inPST is left unassigned on purpose of nothing else here: the "false" expected below also
  // shows that the class starts it at false and that a required member is written even so.
  crits::_ns1__getCriterionStats request;
  request.adGroupId = 21;
  request.criterionIds = &ids;
  request.startDay = "2024-02-01";
  request.endDay = "2024-02-29";
  crits::_ns1__getCriterionStatsResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getCriterionStats, &request, &response), SOAP_OK);
  ExpectRequest("getCriterionStats",
                {"ns1:adGroupId", "ns1:criterionIds", "ns1:startDay", "ns1:endDay", "ns1:inPST"});
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:inPST"), "false");
  ASSERT_NE(response.getCriterionStatsReturn, nullptr);
  ASSERT_EQ(response.getCriterionStatsReturn->size(), 1u);
  const crits::ns1__StatsRecord* row = (*response.getCriterionStatsReturn)[0];
  EXPECT_EQ(row->id, kBigId);
  // 3.25 and 0.5 have exact binary forms, so reading them brings no rounding and the comparison is
  // strict in effect.
  EXPECT_DOUBLE_EQ(row->averagePosition, 3.25);
  EXPECT_EQ(row->clicks, 4);
  EXPECT_DOUBLE_EQ(row->conversionRate, 0.5);
  EXPECT_EQ(row->conversions, 2);
  EXPECT_EQ(row->cost, 990000);
  EXPECT_EQ(row->impressions, 77);

  // With no ids the other members are still sent.
  request.criterionIds = nullptr;
  // A null list drops only its own element; the required members around it keep their places.
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getCriterionStats, &request, &response), SOAP_OK);
  ExpectRequest("getCriterionStats", {"ns1:adGroupId", "ns1:startDay", "ns1:endDay", "ns1:inPST"});
}

// Campaign 7 starts with one negative keyword, and a different kind of criterion is then written
// over it.
TEST_F(CriterionWireTest, CampaignNegativesAreReadAndReplaced) {
  crits::_ns1__getCampaignNegativeCriteria get;
  get.campaignId = 7;
  crits::_ns1__getCampaignNegativeCriteriaResponse got;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getCampaignNegativeCriteria, &get, &got), SOAP_OK);
  ExpectRequest("getCampaignNegativeCriteria", {"ns1:campaignId"});
  ASSERT_NE(got.getCampaignNegativeCriteriaReturn, nullptr);
  ASSERT_EQ(got.getCampaignNegativeCriteriaReturn->size(), 1u);
  // Negatives arrive in the same base-typed list as ordinary criteria, so the keyword's text can
  // be reached only after the cast.
  auto* negative = dynamic_cast<crits::ns1__Keyword*>((*got.getCampaignNegativeCriteriaReturn)[0]);
  ASSERT_NE(negative, nullptr);
  EXPECT_EQ(*negative->text, "cheap");

  std::string site = "bad.example";
  bool yes = true;
  crits::ns1__Website website;
  website.url = &site;
  website.negative = &yes;
  std::vector<crits::ns1__Criterion*> list = {&website};
  crits::_ns1__setCampaignNegativeCriteria set;
  set.campaignId = 7;
  set.criteria = &list;
  crits::_ns1__setCampaignNegativeCriteriaResponse done;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__setCampaignNegativeCriteria, &set, &done), SOAP_OK);
  ExpectRequest("setCampaignNegativeCriteria", {"ns1:campaignId", "ns1:criteria"});
  json negatives = ModelAccount()["campaign_negatives"][0]["criteria"];
  // The list still has one entry, and it is the new website. Had the call appended, the keyword
  // "cheap" would still be there and the size would be 2.
  ASSERT_EQ(negatives.size(), 1u);
  EXPECT_EQ(negatives[0]["url"], "bad.example");
}

TEST_F(CriterionWireTest, CheckCriteriaSendsTargetsInTheCampaignOrderAndReadsFindings) {
  std::string text = "casino nights";
  crits::ns1__Keyword keyword;
  keyword.text = &text;
  std::string harmless = "shoes";
  crits::ns1__Keyword other;
  other.text = &harmless;
  // The harmless keyword goes first so that the finding must carry index 1. With the offending one
  // first, a correct index could not be told from a zero that was never filled in.
  std::vector<crits::ns1__Criterion*> criteria = {&other, &keyword};
  std::vector<std::string> languages = {"de"};
  crits::ns1__LanguageTarget language;
  language.languages = &languages;
  std::vector<std::string> countries = {"DE", "AT"};
  std::vector<std::string> cities = {kUtf8Text};
  crits::ns1__GeoTarget geo;
  // countries is assigned before cities, but the request must follow the class's order and put
  // cities first.
  geo.countries = &countries;
  geo.cities = &cities;
  crits::_ns1__checkCriteria request;
  request.criteria = &criteria;
  request.languageTarget = &language;
  request.geoTarget = &geo;
  crits::_ns1__checkCriteriaResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__checkCriteria, &request, &response), SOAP_OK);
  ExpectRequest("checkCriteria",
                {"ns1:criteria", "ns1:criteria", "ns1:languageTarget", "ns1:geoTarget"});
  // One city and two countries give three elements. metros and regions are null and are left out.
  EXPECT_EQ(ryx_wire::Children(LastXml(), "ns1:geoTarget"),
            (Names{"ns1:cities", "ns1:countries", "ns1:countries"}));
  ASSERT_NE(response.checkCriteriaReturn, nullptr);
  ASSERT_EQ(response.checkCriteriaReturn->size(), 1u);
  const crits::ns1__ApiError* finding = (*response.checkCriteriaReturn)[0];
  // The seeded finding matches "casino", which occurs in "casino nights" but not in "shoes".
  EXPECT_EQ(finding->index, 1);
  EXPECT_EQ(finding->code, 121);
  EXPECT_TRUE(finding->isExemptable);
  EXPECT_EQ(finding->detail, "gambling");
  // field is optional and needs the null check, while detail above is a plain string and can be
  // compared directly.
  ASSERT_NE(finding->field, nullptr);
  EXPECT_EQ(*finding->field, "text");

  // Without targets neither target element is sent.
  request.languageTarget = nullptr;
  request.geoTarget = nullptr;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__checkCriteria, &request, &response), SOAP_OK);
  ExpectRequest("checkCriteria", {"ns1:criteria", "ns1:criteria"});
}

TEST_F(CriterionWireTest, HistoryOperationsSendTheirMembers) {
  crits::_ns1__getAllCriteria all;
  all.adGroupId = 21;
  crits::_ns1__getAllCriteriaResponse all_response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getAllCriteria, &all, &all_response), SOAP_OK);
  ExpectRequest("getAllCriteria", {"ns1:adGroupId"});
  ASSERT_NE(all_response.getAllCriteriaReturn, nullptr);
  // Group 21 holds the full keyword and the untyped criterion 32.
  EXPECT_EQ(all_response.getAllCriteriaReturn->size(), 2u);

  crits::_ns1__getAllChangedCriteria changed;
  changed.adGroupId = 21;
  changed.since = 1704164645;  // 2024-01-02T03:04:05Z
  crits::_ns1__getAllChangedCriteriaResponse changed_response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getAllChangedCriteria, &changed, &changed_response),
            SOAP_OK);
  ExpectRequest("getAllChangedCriteria", {"ns1:adGroupId", "ns1:since"});
  // time_t counts seconds in UTC and the trailing Z marks the text as UTC, so the result must not
  // depend on the time zone of the machine running the test.
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:since"), "2024-01-02T03:04:05Z");

  crits::_ns1__getAllDeletedCriteria deleted;
  deleted.adGroupId = 21;
  deleted.since = 1704164645;
  crits::_ns1__getAllDeletedCriteriaResponse deleted_response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getAllDeletedCriteria, &deleted, &deleted_response),
            SOAP_OK);
  ExpectRequest("getAllDeletedCriteria", {"ns1:adGroupId", "ns1:since"});
  ASSERT_NE(deleted_response.getAllDeletedCriteriaReturn, nullptr);
  // Deleted criteria come back as bare ids, not as records. The expected value is 3000000001,
  // again above the 32-bit range.
  EXPECT_EQ(*deleted_response.getAllDeletedCriteriaReturn, std::vector<LONG64>{kBigId + 1});
}

// The scripted answer has three entries: one typed through a different prefix, one nil, and one
// untyped that carries a keyword's text.
TEST_F(CriterionWireTest, XsiTypeIsMatchedByNamespaceAndNilEntriesStayNull) {
  ScriptRaw("getAllCriteriaList",
            "<ns1:getAllCriteriaListResponse>"
            "<ns1:getAllCriteriaListReturn xsi:type=\"svc:Keyword\"><ns1:id>1</ns1:id>"
            "<ns1:text>k</ns1:text><ns1:extra>x</ns1:extra></ns1:getAllCriteriaListReturn>"
            "<ns1:getAllCriteriaListReturn xsi:nil=\"true\"/>"
            "<ns1:getAllCriteriaListReturn><ns1:id>3</ns1:id>"
            "<ns1:criterionType>Keyword</ns1:criterionType><ns1:text>dropped</ns1:text>"
            "</ns1:getAllCriteriaListReturn>"
            "</ns1:getAllCriteriaListResponse>");
  // adGroupIds stays null, since the answer is scripted and does not depend on the ids asked for.
  crits::_ns1__getAllCriteriaList request;
  crits::_ns1__getAllCriteriaListResponse response;
  ASSERT_EQ(Call(&crits::Criterion::__ns1__getAllCriteriaList, &request, &response), SOAP_OK);
  ASSERT_NE(response.getAllCriteriaListReturn, nullptr);
  ASSERT_EQ(response.getAllCriteriaListReturn->size(), 3u);
  auto* keyword = dynamic_cast<crits::ns1__Keyword*>((*response.getAllCriteriaListReturn)[0]);
  // The type was written as svc:Keyword, so the cast succeeds only if the prefix is resolved to
  // its namespace instead of being compared as text. The unknown element "extra" is skipped
  // without failing the call.
  ASSERT_NE(keyword, nullptr);
  ASSERT_NE(keyword->text, nullptr);
  EXPECT_EQ(*keyword->text, "k");
  // A nil entry keeps its slot as a null pointer, so the positions after it do not shift. Code
  // that walks such a list has to check each pointer.
  EXPECT_EQ((*response.getAllCriteriaListReturn)[1], nullptr);
  const crits::ns1__Criterion* plain = (*response.getAllCriteriaListReturn)[2];
  // Neither criterionType "Keyword" nor the text element turns this entry into a keyword. The base
  // class has no text member, so that value is dropped while criterionType is kept.
  EXPECT_EQ(plain->soap_type(), SOAP_TYPE_crits_ns1__Criterion);
  ASSERT_NE(plain->criterionType, nullptr);
  EXPECT_EQ(*plain->criterionType, "Keyword");
}

}  // namespace
