// The campaign binding against the loopback test service: what each
// operation's request looks like as the service received it, and how each
// response is read back into the records.

// The envelope unit comes first: it must be seen without WITH_NOGLOBAL,
// which the service's headers define.
#include "envH.h"

#include <chrono>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bindings/campaign/tests/wire_text.h"
#include "csCampaignProxy.h"
#include "csH.h"
#include "testing/fake_service.h"
#include "testing/wait_until.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Seed() stores this login and password in the account and SetUp() puts the same pair in the
// request header, so the calls are made as the seeded account. Changing one side alone would break
// that match.
constexpr char kLogin[] = "owner@example.com";
constexpr char kPassword[] = "secret";
// As UTF-8 this name takes 15 bytes for 10 characters: two for the ü and three for each Chinese
// character. A conversion that works byte by byte would change it, so it is used for names and a
// headline in both directions.
constexpr char kUtf8Name[] = "münchen 北京";

// A text member of a recorded request; "<null>" when it is not a text.
std::string Str(const json& record, const char* key) {
  // find() is used because operator[] on a const json must not be given a missing key. The marker
  // makes a failed comparison readable instead of throwing, and it also covers the empty object
  // that LastRequest() returns when nothing was recorded.
  const auto it = record.find(key);
  return it != record.end() && it->is_string() ? it->get<std::string>() : "<null>";
}

// A campaign with every member, as the service stores it.
json FullCampaign() {
  // Brace depth decides the JSON shape: a list made up of pairs that start with a string becomes
  // an object, anything else an array. The extra braces round the interval make "intervals" an
  // array with one object; without them it would be the object itself.
  return {{"dailyBudget", 25000000},
          {"enableSeparateContentBids", true},
          {"endDay", "2011-12-31"},
          {"geoTargeting",
           {{"cities", {"Munich, BY DE"}},
            {"countries", {"DE", "AT"}},
            {"metros", {"803"}},
            {"regions", {"DE-BY"}}}},
          {"id", 11},
          {"languageTargeting", {{"languages", {"de", "en"}}}},
          {"name", kUtf8Name},
          {"networkTargeting", {{"networkTypes", {"SearchNetwork", "ContentNetwork"}}}},
          {"startDay", "2011-01-01"},
          {"status", "Scratchpad"},
          {"schedule",
           {{"status", "Enabled"},
            {"intervals",
             {{{"day", "Friday"},
               {"startHour", 9},
               {"startMinute", 30},
               {"endHour", 18},
               {"endMinute", 0},
               {"multiplier", 1.5}}}}}}};
}

// The model holds one account, which tests reach as accounts[0]. Several tests rely on its ids,
// list positions and counts, so a change here has to be followed through their expectations.
json Seed() {
  json account = {{"customer_id", 1000}, {"login", kLogin}, {"password", kPassword}};
  // Campaign 11 has its members filled and campaign 12 has just an id and a name, so one reply
  // shows both present and absent members. Their positions 0 and 1 are used later to look up
  // stored campaigns.
  account["campaigns"] = {FullCampaign(), {{"id", 12}, {"name", "plain"}}};
  // Statistics exist for campaign 11 alone; the statistics test also asks for 12 and expects a row
  // of zeros. The clicks value 5000000000 does not fit in 32 bits, and 2.25 and 0.125 are exact in
  // binary.
  account["campaign_stats"] = {{{"id", 11},
                                {"averagePosition", 2.25},
                                {"clicks", 5000000000LL},
                                {"conversionRate", 0.125},
                                {"conversions", 7},
                                {"cost", 123456789},
                                {"impressions", 900000}}};
  // The report of campaign 11 reaches through ad group 21 down to a creative and two criteria,
  // whose "xsi:type" tells a keyword from a website. The id 4000000001 is above the int limit.
  // Campaign 12 carries a change time in 2000, so a later "since" filters it out.
  account["campaign_changes"] = {
      {{"campaignId", 11},
       {"campaignChanged", true},
       {"changedAdGroups",
        {{{"adGroupId", 21},
          {"adGroupChanged", false},
          {"changedCreatives",
           {{{"adGroupId", 21},
             {"destinationUrl", "http://shop.example/"},
             {"disapproved", false},
             {"displayUrl", "shop.example"},
             {"headline", kUtf8Name},
             {"id", 31},
             {"status", "Paused"}}}},
          {"changedCriteria",
           {{{"xsi:type", "Keyword"},
             {"adGroupId", 21},
             {"id", 4000000001LL},
             {"text", "shoes"},
             {"type", "Exact"},
             {"maxCpc", 100000}},
            {{"xsi:type", "Website"}, {"adGroupId", 21}, {"id", 41}, {"url", "news.example"}}}},
          {"deletedCriteria", {4000000002LL, 5}}}}}},
      {{"campaignId", 12}, {"campaignChanged", false}, {"changed_at", "2000-01-01T00:00:00Z"}}};
  return {{"accounts", {account}}};
}

// Runs the campaign proxy against one service process or thread of control shared by the suite,
// while each test has its own proxy, header and endpoint string. SetUp() empties and seeds the
// service, then points the proxy at it, so tests do not depend on each other's order. A test fills
// a request record, sends it through Call(), and then looks at the response record, at what the
// service recorded, or at the stored model. AnswerWith() replaces the service's reply when a test
// needs a body the service would not write itself.
class CampaignServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new FakeService;
    // A failed assertion here just leaves this function, with service_ already set. That is why
    // SetUp() checks running() as well as the pointer.
    ASSERT_TRUE(service_->Start());
  }
  static void TearDownTestSuite() {
    delete service_;
    // Cleared so that the static pointer does not keep the address of the deleted service.
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(service_, nullptr);
    ASSERT_TRUE(service_->running());
    // Reset comes before Seed, so campaigns, recorded requests and scripted answers of an earlier
    // test do not mix with the fresh model.
    ASSERT_TRUE(service_->Reset());
    ASSERT_TRUE(service_->Seed(Seed()));
    endpoint_ = service_->ServiceUrl("CampaignService");
    // c_str() points into endpoint_, so the URL is kept in a member that lasts as long as the
    // fixture. The buffer of a temporary string would be gone before the first call.
    proxy_.soap_endpoint_url = endpoint_.c_str();
    // In this mode gSOAP takes char strings as UTF-8 in both directions. The byte for byte
    // comparisons of kUtf8Name depend on it.
    soap_set_mode(proxy_.soap, SOAP_C_UTFSTRING);
    // Setting the defaults has to come first, as it would otherwise wipe the login, password and
    // user agent assigned below.
    soap_default_SOAP_ENV__Header(proxy_.soap, &header_);
    header_.ns1__email = kLogin;
    header_.ns1__password = kPassword;
    header_.ns1__useragent = "campaign binding test";
  }

  // Every call sends the request header, which a call's reply replaces.
  template <typename Request, typename Response>
  int Call(int (cs::Campaign::*method)(Request*, Response*), Request* request, Response* response) {
    proxy_.soap->header = &header_;
    // Request and Response are deduced from the method and from both pointers, so passing the
    // record of another operation does not compile.
    return (proxy_.*method)(request, response);
  }

  // The last request the service received.
  static json LastRequest() {
    // The function returns a value, which rules out ASSERT, so the check is an EXPECT and the
    // return line tests again before back(). On failure the empty object lets the caller go on to
    // its own comparisons.
    json requests = service_->Requests();
    EXPECT_TRUE(requests.is_array() && !requests.empty());
    return requests.is_array() && !requests.empty() ? requests.back() : json::object();
  }

  // The body is cut from the XML the service recorded, so checks on it concern what was sent and
  // not what the request record holds.
  static std::string LastBody() { return cs_test::SoapBody(Str(LastRequest(), "xml")); }

  // Makes a response arrive as this raw Body content.
  static void AnswerWith(const std::string& body) {
    // The envelope binds the ns1 prefix, so the fragments passed in can use it without declaring
    // it. A failed ASSERT leaves this helper but not the test that called it. Tests script an
    // answer again before each call that needs one.
    ASSERT_TRUE(service_->Script(
        {{"action", "raw"},
         {"body",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
          "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
          " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"" +
              FakeService::ApiNamespace() + "\"><soapenv:Body>" + body +
              "</soapenv:Body></soapenv:Envelope>"}}));
  }

  // The record and its name are allocated on the proxy's context, which owns them, so tests do not
  // delete them. A null name leaves the member unset, and the request then has no name element, as
  // the updateCampaign case expects.
  cs::ns1__Campaign* NewCampaign(int id, const char* name) {
    auto* c = cs::soap_new_ns1__Campaign(proxy_.soap);
    c->id = id;
    if (name) c->name = cs::soap_new_std__string(proxy_.soap);
    if (name) *c->name = name;
    return c;
  }

  // A campaign with every member set, as a caller would send it.
  cs::ns1__Campaign* NewFullCampaign() {
    soap* s = proxy_.soap;
    cs::ns1__Campaign* c = NewCampaign(0, kUtf8Name);
    // soap_malloc gives raw memory without a value, so the store must follow at once. It suits
    // plain numbers and flags; the strings, vectors and records below need their constructors run
    // and come from the soap_new functions.
    c->dailyBudget = static_cast<LONG64*>(soap_malloc(s, sizeof(LONG64)));
    *c->dailyBudget = 5000000;
    c->enableSeparateContentBids = static_cast<bool*>(soap_malloc(s, sizeof(bool)));
    *c->enableSeparateContentBids = false;
    c->endDay = cs::soap_new_xsd__date(s);
    *c->endDay = "2012-06-30";
    c->geoTargeting = cs::soap_new_ns1__GeoTarget(s);
    c->geoTargeting->cities = cs::soap_new_std__vectorTemplateOfstd__string(s);
    c->geoTargeting->cities->push_back("Vienna 9 AT");
    // Two countries give two "countries" elements in the request, next to each other.
    // kFullCampaignTags lists the name twice for this reason, so adding an entry here means adding
    // one there.
    c->geoTargeting->countries = cs::soap_new_std__vectorTemplateOfstd__string(s);
    *c->geoTargeting->countries = {"AT", "CH"};
    c->geoTargeting->metros = cs::soap_new_std__vectorTemplateOfstd__string(s);
    c->geoTargeting->metros->push_back("501");
    c->geoTargeting->regions = cs::soap_new_std__vectorTemplateOfstd__string(s);
    c->geoTargeting->regions->push_back("AT-9");
    c->languageTargeting = cs::soap_new_ns1__LanguageTarget(s);
    c->languageTargeting->languages = cs::soap_new_std__vectorTemplateOfstd__string(s);
    c->languageTargeting->languages->push_back("de");
    c->networkTargeting = cs::soap_new_ns1__NetworkTarget(s);
    // The order of the two values matters to the request test, which expects ZorvanSearch as the
    // text of the first "networkTypes" element.
    c->networkTargeting->networkTypes = cs::soap_new_std__vectorTemplateOfns1__NetworkType(s);
    *c->networkTargeting->networkTypes = {cs::ns1__NetworkType__ZorvanSearch,
                                          cs::ns1__NetworkType__ContentNetwork};
    c->startDay = cs::soap_new_xsd__date(s);
    *c->startDay = "2012-01-01";
    c->status = cs::soap_new_ns1__CampaignStatus(s);
    *c->status = cs::ns1__CampaignStatus__Paused;
    c->schedule = cs::soap_new_ns1__AdSchedule(s);
    c->schedule->status = cs::ns1__AdScheduleStatus__Enabled;
    c->schedule->intervals = cs::soap_new_std__vectorTemplateOfPointerTons1__SchedulingInterval(s);
    // startMinute is not assigned here, yet its element is expected in the request: it is a plain
    // int, which has no absent state.
    auto* interval = cs::soap_new_ns1__SchedulingInterval(s);
    interval->day = cs::ns1__DayOfWeek__Sunday;
    interval->startHour = 6;
    interval->endHour = 22;
    interval->endMinute = 45;
    interval->multiplier = 0.75;
    c->schedule->intervals->push_back(interval);
    return c;
  }

  // Static, because SetUpTestSuite() and TearDownTestSuite() run without a fixture object.
  static FakeService* service_;
  // Declared ahead of proxy_ so that it is destroyed after it; members go in reverse order, and
  // the proxy holds a pointer to this text.
  std::string endpoint_;
  cs::Campaign proxy_;
  SOAP_ENV__Header header_;
};

FakeService* CampaignServiceTest::service_ = nullptr;

// The tags are in document order with the nesting flattened: "geoTargeting" is followed by its
// children and then by "id". "status" appears twice, first for the campaign and then inside the
// schedule. The list matches what NewFullCampaign() builds and must change with it.
const std::vector<std::string> kFullCampaignTags = {"dailyBudget",
                                                    "enableSeparateContentBids",
                                                    "endDay",
                                                    "geoTargeting",
                                                    "cities",
                                                    "countries",
                                                    "countries",
                                                    "metros",
                                                    "regions",
                                                    "id",
                                                    "languageTargeting",
                                                    "languages",
                                                    "name",
                                                    "networkTargeting",
                                                    "networkTypes",
                                                    "networkTypes",
                                                    "startDay",
                                                    "status",
                                                    "schedule",
                                                    "status",
                                                    "intervals",
                                                    "day",
                                                    "startHour",
                                                    "startMinute",
                                                    "endHour",
                                                    "endMinute",
                                                    "multiplier"};

// Puts the operation's own tags in front of a shared list: {"addCampaign", "campaign"} and
// kFullCampaignTags become one sequence in that order.
std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A table of calls checked by one loop. The records are built first because the table's lambdas
// capture them by reference, so they have to live until the loop ends.
TEST_F(CampaignServiceTest, EachRequestCarriesItsElementsInOrder) {
  struct Case {
    const char* name;
    std::function<int()> call;
    std::vector<std::string> tags;  // "ns1:" start tags of the Body, in order
    std::vector<std::pair<std::string, std::string>> texts;  // element, text
    bool valid;  // whether the service accepts the request
  };
  cs::_ns1__getCampaign get_campaign;
  get_campaign.id = 11;
  cs::_ns1__getCampaignList get_list;
  std::vector<int> list_ids = {12, 11};
  // The record stores the address of the vector, so list_ids must outlive the call. The same holds
  // for the other local vectors below.
  get_list.ids = &list_ids;
  // One request has a null list and the next a pointer to an empty vector. Both are expected to
  // produce the same bare getCampaignList element, so the difference is lost on the wire.
  cs::_ns1__getCampaignList get_list_none;
  cs::_ns1__getCampaignList get_list_empty;
  std::vector<int> no_ids;
  get_list_empty.ids = &no_ids;
  cs::_ns1__getAllBrovantCampaigns get_all;
  // "since" keeps its default here, and the expected text shows that this is 0, the epoch. A
  // caller who forgets the time therefore asks for changes since 1970.
  cs::_ns1__getAllChangedBrovantCampaigns changed_epoch;
  cs::_ns1__getAllChangedBrovantCampaigns changed;
  // 1172736000 seconds are 13573 days and 28800 seconds, which is 2007-03-01 at 08:00 UTC, the
  // text expected in the table.
  changed.since = 1172736000;
  cs::_ns1__addCampaign add;
  add.campaign = NewFullCampaign();
  cs::_ns1__addCampaignList add_list;
  std::vector<cs::ns1__Campaign*> three = {NewCampaign(0, "a"), NewCampaign(0, "b"),
                                           NewCampaign(0, "c")};
  add_list.campaigns = &three;
  cs::_ns1__updateCampaign update;
  update.campaign = NewCampaign(12, nullptr);
  cs::_ns1__updateCampaignList update_list;
  std::vector<cs::ns1__Campaign*> two = {NewCampaign(11, "x"), NewCampaign(12, nullptr)};
  update_list.campaigns = &two;
  cs::_ns1__getOptimizeAdServing get_optimize;
  get_optimize.campaignId = 12;
  cs::_ns1__setOptimizeAdServing set_optimize;
  // "enable" is left at its default, and the table expects it to go out as false.
  set_optimize.campaignId = 11;
  cs::_ns1__getCampaignStats stats;
  std::vector<int> stats_ids = {11, 12};
  stats.campaignIds = &stats_ids;
  stats.startDay = "2011-02-01";
  stats.endDay = "2011-02-28";
  // The copy differs in its start day alone. Its campaignIds still points to stats_ids, so two id
  // elements are expected here as well.
  cs::_ns1__getCampaignStats stats_no_day = stats;
  stats_no_day.startDay = "";

  // Some response records serve several cases, such as get_list_out for three of them. That is
  // fine because the loop looks at the status and the recorded request, never at the response
  // contents.
  cs::_ns1__getCampaignResponse get_campaign_out;
  cs::_ns1__getCampaignListResponse get_list_out;
  cs::_ns1__getAllBrovantCampaignsResponse get_all_out;
  cs::_ns1__getAllChangedBrovantCampaignsResponse changed_out;
  cs::_ns1__addCampaignResponse add_out;
  cs::_ns1__addCampaignListResponse add_list_out;
  cs::_ns1__updateCampaignResponse update_out;
  cs::_ns1__updateCampaignListResponse update_list_out;
  cs::_ns1__getOptimizeAdServingResponse get_optimize_out;
  cs::_ns1__setOptimizeAdServingResponse set_optimize_out;
  cs::_ns1__getCampaignStatsResponse stats_out;
  using C = cs::Campaign;

  // The text checks pick out single elements. Where a name repeats, the expectation is for its
  // first occurrence: "ns1:ids" is 12 for the list 12, 11, and "ns1:status" is the campaign's
  // Paused and not the schedule's Enabled.
  const std::vector<Case> cases = {
      {"getCampaign",
       [&] { return Call(&C::__ns1__getCampaign, &get_campaign, &get_campaign_out); },
       {"getCampaign", "id"},
       {{"ns1:id", "11"}},
       true},
      {"getCampaignList",
       [&] { return Call(&C::__ns1__getCampaignList, &get_list, &get_list_out); },
       {"getCampaignList", "ids", "ids"},
       {{"ns1:ids", "12"}},
       true},
      {"getCampaignList without ids",
       [&] { return Call(&C::__ns1__getCampaignList, &get_list_none, &get_list_out); },
       {"getCampaignList"},
       {{"ns1:getCampaignList", ""}},
       true},
      {"getCampaignList with no ids",
       [&] { return Call(&C::__ns1__getCampaignList, &get_list_empty, &get_list_out); },
       {"getCampaignList"},
       {{"ns1:getCampaignList", ""}},
       true},
      {"getAllBrovantCampaigns",
       [&] { return Call(&C::__ns1__getAllBrovantCampaigns, &get_all, &get_all_out); },
       {"getAllBrovantCampaigns", "dummy"},
       {{"ns1:dummy", "0"}},
       true},
      {"getAllChangedBrovantCampaigns at the epoch",
       [&] { return Call(&C::__ns1__getAllChangedBrovantCampaigns, &changed_epoch, &changed_out); },
       {"getAllChangedBrovantCampaigns", "since"},
       {{"ns1:since", "1970-01-01T00:00:00Z"}},
       true},
      {"getAllChangedBrovantCampaigns",
       [&] { return Call(&C::__ns1__getAllChangedBrovantCampaigns, &changed, &changed_out); },
       {"getAllChangedBrovantCampaigns", "since"},
       {{"ns1:since", "2007-03-01T08:00:00Z"}},
       true},
      {"addCampaign",
       [&] { return Call(&C::__ns1__addCampaign, &add, &add_out); },
       Concat({{"addCampaign", "campaign"}, kFullCampaignTags}),
       {{"ns1:dailyBudget", "5000000"},
        {"ns1:enableSeparateContentBids", "false"},
        {"ns1:name", kUtf8Name},
        {"ns1:networkTypes", "ZorvanSearch"},
        {"ns1:status", "Paused"},
        {"ns1:day", "Sunday"},
        {"ns1:multiplier", "0.75"}},
       true},
      {"addCampaignList",
       [&] { return Call(&C::__ns1__addCampaignList, &add_list, &add_list_out); },
       {"addCampaignList", "campaigns", "id", "name", "campaigns", "id", "name", "campaigns", "id",
        "name"},
       {{"ns1:id", "0"}, {"ns1:name", "a"}},
       true},
      {"updateCampaign",
       [&] { return Call(&C::__ns1__updateCampaign, &update, &update_out); },
       {"updateCampaign", "campaign", "id"},
       {{"ns1:id", "12"}},
       true},
      {"updateCampaignList",
       [&] { return Call(&C::__ns1__updateCampaignList, &update_list, &update_list_out); },
       {"updateCampaignList", "campaigns", "id", "name", "campaigns", "id"},
       {{"ns1:id", "11"}},
       true},
      {"getOptimizeAdServing",
       [&] { return Call(&C::__ns1__getOptimizeAdServing, &get_optimize, &get_optimize_out); },
       {"getOptimizeAdServing", "campaignId"},
       {{"ns1:campaignId", "12"}},
       true},
      {"setOptimizeAdServing",
       [&] { return Call(&C::__ns1__setOptimizeAdServing, &set_optimize, &set_optimize_out); },
       {"setOptimizeAdServing", "campaignId", "enable"},
       {{"ns1:campaignId", "11"}, {"ns1:enable", "false"}},
       true},
      {"getCampaignStats",
       [&] { return Call(&C::__ns1__getCampaignStats, &stats, &stats_out); },
       {"getCampaignStats", "campaignIds", "campaignIds", "startDay", "endDay", "inPST"},
       {{"ns1:campaignIds", "11"},
        {"ns1:startDay", "2011-02-01"},
        {"ns1:endDay", "2011-02-28"},
        {"ns1:inPST", "false"}},
       true},
      // The day is passed through unchecked; the service refuses it.
      {"getCampaignStats without a start day",
       [&] { return Call(&C::__ns1__getCampaignStats, &stats_no_day, &stats_out); },
       {"getCampaignStats", "campaignIds", "campaignIds", "startDay", "endDay", "inPST"},
       {{"ns1:startDay", ""}},
       false},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int status = c.call();
    // Read straight after the call, while this case's request is still the last one recorded.
    const json request = LastRequest();
    // A record without the "validated" key counts as refused. The service's error text is printed
    // on a mismatch, which tells which element it objected to.
    EXPECT_EQ(request.value("validated", false), c.valid) << Str(request, "error");
    // The service refuses an invalid request with a client fault.
    EXPECT_EQ(status, c.valid ? SOAP_OK : SOAP_CLI_FAULT);
    EXPECT_EQ(Str(request, "path"), "/api/brovant/v7/CampaignService");
    // The expected value is two quote characters: the action header is sent with an empty quoted
    // string.
    EXPECT_EQ(Str(request, "soap_action"), "\"\"");
    const std::string body = cs_test::SoapBody(Str(request, "xml"));
    // ElementsAreArray compares length and order too, so an additional, missing or moved element
    // fails, not just a wrong name.
    EXPECT_THAT(cs_test::Ns1Tags(body), ElementsAreArray(c.tags)) << body;
    for (const auto& [element, text] : c.texts)
      EXPECT_EQ(cs_test::ElementText(body, element), text) << element << " in " << body;
  }
}

// Reads the two seeded campaigns and checks both halves of the mapping: members the service sent
// arrive with their values, and members it left out stay null.
TEST_F(CampaignServiceTest, GetAllBrovantCampaignsReadsEveryMember) {
  cs::_ns1__getAllBrovantCampaigns request;
  cs::_ns1__getAllBrovantCampaignsResponse response;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response), SOAP_OK);
  ASSERT_NE(response.getAllBrovantCampaignsReturn, nullptr);
  ASSERT_EQ(response.getAllBrovantCampaignsReturn->size(), 2u);

  const cs::ns1__Campaign& full = *(*response.getAllBrovantCampaignsReturn)[0];
  EXPECT_EQ(full.id, 11);
  // The pointer members are asserted before they are dereferenced, so an element that was not read
  // ends the test with a message and not with a crash.
  ASSERT_NE(full.dailyBudget, nullptr);
  EXPECT_EQ(*full.dailyBudget, 25000000);
  ASSERT_NE(full.enableSeparateContentBids, nullptr);
  EXPECT_TRUE(*full.enableSeparateContentBids);
  ASSERT_NE(full.endDay, nullptr);
  EXPECT_EQ(*full.endDay, "2011-12-31");
  ASSERT_NE(full.startDay, nullptr);
  EXPECT_EQ(*full.startDay, "2011-01-01");
  ASSERT_NE(full.geoTargeting, nullptr);
  EXPECT_THAT(*full.geoTargeting->cities, ElementsAre("Munich, BY DE"));
  EXPECT_THAT(*full.geoTargeting->countries, ElementsAre("DE", "AT"));
  EXPECT_THAT(*full.geoTargeting->metros, ElementsAre("803"));
  EXPECT_THAT(*full.geoTargeting->regions, ElementsAre("DE-BY"));
  ASSERT_NE(full.languageTargeting, nullptr);
  EXPECT_THAT(*full.languageTargeting->languages, ElementsAre("de", "en"));
  ASSERT_NE(full.name, nullptr);
  EXPECT_EQ(*full.name, kUtf8Name);
  ASSERT_NE(full.networkTargeting, nullptr);
  EXPECT_THAT(
      *full.networkTargeting->networkTypes,
      ElementsAre(cs::ns1__NetworkType__SearchNetwork, cs::ns1__NetworkType__ContentNetwork));
  ASSERT_NE(full.status, nullptr);
  EXPECT_EQ(*full.status, cs::ns1__CampaignStatus__Scratchpad);
  // Fixes the number behind the enumerator as well as its name. Renumbering the enum would still
  // pass the line above but would break code that keeps the value as an int.
  EXPECT_EQ(static_cast<int>(*full.status), 50);
  ASSERT_NE(full.schedule, nullptr);
  EXPECT_EQ(full.schedule->status, cs::ns1__AdScheduleStatus__Enabled);
  ASSERT_NE(full.schedule->intervals, nullptr);
  ASSERT_EQ(full.schedule->intervals->size(), 1u);
  const cs::ns1__SchedulingInterval& interval = *(*full.schedule->intervals)[0];
  EXPECT_EQ(interval.day, cs::ns1__DayOfWeek__Friday);
  EXPECT_EQ(interval.startHour, 9);
  EXPECT_EQ(interval.startMinute, 30);
  EXPECT_EQ(interval.endHour, 18);
  EXPECT_EQ(interval.endMinute, 0);
  EXPECT_DOUBLE_EQ(interval.multiplier, 1.5);

  const cs::ns1__Campaign& plain = *(*response.getAllBrovantCampaignsReturn)[1];
  EXPECT_EQ(plain.id, 12);
  EXPECT_EQ(*plain.name, "plain");
  // Absent elements have to leave null pointers. A budget of 0 or an empty targeting record would
  // look to a caller like something the service had said.
  EXPECT_EQ(plain.dailyBudget, nullptr);
  EXPECT_EQ(plain.geoTargeting, nullptr);
  EXPECT_EQ(plain.status, nullptr);
  EXPECT_EQ(plain.schedule, nullptr);
}

TEST_F(CampaignServiceTest, CampaignsComeBackByIdAndInRequestOrder) {
  cs::_ns1__getCampaign one;
  one.id = 12;
  cs::_ns1__getCampaignResponse one_out;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getCampaign, &one, &one_out), SOAP_OK);
  ASSERT_NE(one_out.getCampaignReturn, nullptr);
  EXPECT_EQ(*one_out.getCampaignReturn->name, "plain");

  cs::_ns1__getCampaignList list;
  // The ids are given in the reverse of the stored order 11, 12. A reply in storage order would
  // therefore fail, which a request for 11, 12 could not show.
  std::vector<int> ids = {12, 11};
  list.ids = &ids;
  cs::_ns1__getCampaignListResponse list_out;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getCampaignList, &list, &list_out), SOAP_OK);
  ASSERT_NE(list_out.getCampaignListReturn, nullptr);
  ASSERT_EQ(list_out.getCampaignListReturn->size(), 2u);
  EXPECT_EQ((*list_out.getCampaignListReturn)[0]->id, 12);
  EXPECT_EQ((*list_out.getCampaignListReturn)[1]->id, 11);
}

TEST_F(CampaignServiceTest, ChangeHistoryReadsReportsWithTheirCriteriaAndCreatives) {
  cs::_ns1__getAllChangedBrovantCampaigns request;
  // This is 2007-03-01 08:00 UTC, later than the change time of campaign 12 in the seed.
  request.since = 1172736000;
  cs::_ns1__getAllChangedBrovantCampaignsResponse response;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getAllChangedBrovantCampaigns, &request, &response),
            SOAP_OK);
  // The report of campaign 12 predates "since".
  ASSERT_NE(response.getAllChangedBrovantCampaignsReturn, nullptr);
  ASSERT_EQ(response.getAllChangedBrovantCampaignsReturn->size(), 1u);
  const cs::ns1__CampaignChangeInfo& report = *(*response.getAllChangedBrovantCampaignsReturn)[0];
  EXPECT_EQ(report.campaignId, 11);
  EXPECT_TRUE(report.campaignChanged);
  ASSERT_NE(report.changedAdGroups, nullptr);
  ASSERT_EQ(report.changedAdGroups->size(), 1u);
  const cs::ns1__AdGroupChangeInfo& group = *(*report.changedAdGroups)[0];
  EXPECT_EQ(group.adGroupId, 21);
  EXPECT_FALSE(group.adGroupChanged);
  ASSERT_NE(group.deletedCriteria, nullptr);
  EXPECT_THAT(*group.deletedCriteria, ElementsAre(4000000002LL, 5));

  ASSERT_NE(group.changedCreatives, nullptr);
  ASSERT_EQ(group.changedCreatives->size(), 1u);
  const cs::ns1__Creative& creative = *(*group.changedCreatives)[0];
  EXPECT_EQ(creative.id, 31);
  EXPECT_EQ(creative.adGroupId, 21);
  EXPECT_EQ(creative.destinationUrl, "http://shop.example/");
  EXPECT_EQ(creative.displayUrl, "shop.example");
  EXPECT_FALSE(creative.disapproved);
  ASSERT_NE(creative.headline, nullptr);
  EXPECT_EQ(*creative.headline, kUtf8Name);
  // The seed has no first description for this creative, so the optional member must stay null.
  EXPECT_EQ(creative.description1, nullptr);
  ASSERT_NE(creative.status, nullptr);
  EXPECT_EQ(*creative.status, cs::ns1__AdStatus__Paused);

  ASSERT_NE(group.changedCriteria, nullptr);
  ASSERT_EQ(group.changedCriteria->size(), 2u);
  // The list is typed as pointers to the base, so the cast shows which class the reader created.
  // It gives null for a plain ns1__Criterion, which is what would come out if the type attribute
  // were ignored, and "text" and "maxCpc" would be lost.
  auto* keyword = dynamic_cast<cs::ns1__Keyword*>((*group.changedCriteria)[0]);
  ASSERT_NE(keyword, nullptr);
  EXPECT_EQ(keyword->id, 4000000001LL);
  EXPECT_EQ(*keyword->text, "shoes");
  EXPECT_EQ(*keyword->type, cs::ns1__KeywordType__Exact);
  EXPECT_EQ(*keyword->maxCpc, 100000);
  auto* website = dynamic_cast<cs::ns1__Website*>((*group.changedCriteria)[1]);
  ASSERT_NE(website, nullptr);
  EXPECT_EQ(website->id, 41);
  EXPECT_EQ(*website->url, "news.example");

  EXPECT_EQ(cs_test::ElementText(LastBody(), "ns1:since"), "2007-03-01T08:00:00Z");
}

// Both new campaigns go out with id 0, so their place in the list is the caller's one link between
// what it sent and the ids it gets back.
TEST_F(CampaignServiceTest, AddedCampaignsGetTheServiceIdsInRequestOrder) {
  cs::_ns1__addCampaignList request;
  cs::ns1__Campaign* first = NewCampaign(0, "first");
  first->startDay = cs::soap_new_xsd__date(proxy_.soap);
  *first->startDay = "2012-03-04";
  std::vector<cs::ns1__Campaign*> campaigns = {first, NewCampaign(0, kUtf8Name)};
  request.campaigns = &campaigns;
  cs::_ns1__addCampaignListResponse response;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__addCampaignList, &request, &response), SOAP_OK);
  ASSERT_NE(response.addCampaignListReturn, nullptr);
  ASSERT_EQ(response.addCampaignListReturn->size(), 2u);
  const cs::ns1__Campaign& a = *(*response.addCampaignListReturn)[0];
  const cs::ns1__Campaign& b = *(*response.addCampaignListReturn)[1];
  EXPECT_GT(a.id, 0);
  // Rising ids show that the campaigns were added in the order sent: "first" gets the lower one.
  EXPECT_GT(b.id, a.id);
  EXPECT_EQ(*a.name, "first");
  EXPECT_EQ(*b.name, kUtf8Name);
  ASSERT_NE(a.startDay, nullptr);
  EXPECT_EQ(*a.startDay, "2012-03-04");

  // The service stored the text as sent, byte for byte.
  const json stored = service_->Model()["accounts"][0]["campaigns"];
  // Two seeded and two added campaigns make four, so index 3 is the second one sent. The single
  // campaign is added after this snapshot and does not count.
  ASSERT_EQ(stored.size(), 4u);
  EXPECT_EQ(stored[3]["name"].get<std::string>(), kUtf8Name);
  EXPECT_EQ(stored[3]["id"].get<int>(), b.id);
  // The raw bytes must be in the request itself. Character references would decode to the same
  // name in the model but would fail here.
  EXPECT_NE(Str(LastRequest(), "xml").find(kUtf8Name), std::string::npos);

  cs::_ns1__addCampaign single;
  single.campaign = NewFullCampaign();
  cs::_ns1__addCampaignResponse single_out;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__addCampaign, &single, &single_out), SOAP_OK);
  ASSERT_NE(single_out.addCampaignReturn, nullptr);
  // A later call continues the numbering, so this id is above both of those from the list call.
  EXPECT_GT(single_out.addCampaignReturn->id, b.id);
  ASSERT_NE(single_out.addCampaignReturn->geoTargeting, nullptr);
  EXPECT_THAT(*single_out.addCampaignReturn->geoTargeting->countries, ElementsAre("AT", "CH"));
}

TEST_F(CampaignServiceTest, UpdatesAndOptimizeFlagReachTheService) {
  cs::_ns1__updateCampaignList request;
  cs::ns1__Campaign* renamed = NewCampaign(12, "renamed");
  // An optional enum needs storage of its own before it can be set. Allocated on the context, it
  // stays valid for the call without a delete.
  renamed->status = cs::soap_new_ns1__CampaignStatus(proxy_.soap);
  *renamed->status = cs::ns1__CampaignStatus__Paused;
  std::vector<cs::ns1__Campaign*> campaigns = {renamed};
  request.campaigns = &campaigns;
  cs::_ns1__updateCampaignListResponse response;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__updateCampaignList, &request, &response), SOAP_OK);

  cs::_ns1__updateCampaign single;
  single.campaign = NewCampaign(11, "eleven");
  cs::_ns1__updateCampaignResponse single_out;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__updateCampaign, &single, &single_out), SOAP_OK);

  // The model is read after both updates. Positions follow the seed, so index 0 is campaign 11
  // from the single update and index 1 is campaign 12 from the list.
  const json stored = service_->Model()["accounts"][0]["campaigns"];
  EXPECT_EQ(stored[0]["name"], "eleven");
  EXPECT_EQ(stored[1]["name"], "renamed");
  EXPECT_EQ(stored[1]["status"], "Paused");

  cs::_ns1__getOptimizeAdServing get;
  get.campaignId = 12;
  cs::_ns1__getOptimizeAdServingResponse get_out;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getOptimizeAdServing, &get, &get_out), SOAP_OK);
  // The seed does not mention this flag, so true is what the service reports for a campaign where
  // it was never set. The test then sets it to false, which makes the change visible.
  EXPECT_TRUE(get_out.getOptimizeAdServingReturn);

  cs::_ns1__setOptimizeAdServing set;
  set.campaignId = 12;
  set.enable = false;
  cs::_ns1__setOptimizeAdServingResponse set_out;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__setOptimizeAdServing, &set, &set_out), SOAP_OK);
  // The same get_out is used again and still holds true from the first read, so the false expected
  // below has to come from this second call.
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getOptimizeAdServing, &get, &get_out), SOAP_OK);
  EXPECT_FALSE(get_out.getOptimizeAdServingReturn);
}

TEST_F(CampaignServiceTest, StatisticsRowsReadWithTheirValues) {
  cs::_ns1__getCampaignStats request;
  std::vector<int> ids = {11, 12};
  request.campaignIds = &ids;
  request.startDay = "2011-02-01";
  request.endDay = "2011-02-28";
  cs::_ns1__getCampaignStatsResponse response;
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getCampaignStats, &request, &response), SOAP_OK);
  ASSERT_NE(response.getCampaignStatsReturn, nullptr);
  // Two rows come back although the seed has statistics for campaign 11 alone. A caller gets a row
  // of zeros for 12 and not a shorter list.
  ASSERT_EQ(response.getCampaignStatsReturn->size(), 2u);
  const cs::ns1__StatsRecord& row = *(*response.getCampaignStatsReturn)[0];
  EXPECT_EQ(row.id, 11);
  EXPECT_DOUBLE_EQ(row.averagePosition, 2.25);
  EXPECT_EQ(row.clicks, 5000000000LL);
  EXPECT_DOUBLE_EQ(row.conversionRate, 0.125);
  EXPECT_EQ(row.conversions, 7);
  EXPECT_EQ(row.cost, 123456789);
  EXPECT_EQ(row.impressions, 900000);
  const cs::ns1__StatsRecord& zero = *(*response.getCampaignStatsReturn)[1];
  EXPECT_EQ(zero.id, 12);
  EXPECT_EQ(zero.clicks, 0);
}

// Responses the service might send beyond what the test service writes.
TEST_F(CampaignServiceTest, ReadersSkipForeignElementsAndCollectSplitLists) {
  {
    SCOPED_TRACE("a list split by foreign elements, with an unknown member");
    // The first campaign has an unknown field and a "countries" element in the wrong place, and a
    // foreign element stands between the two results. The id 99 inside it must not turn into a
    // third campaign.
    AnswerWith(
        "<ns1:getAllBrovantCampaignsResponse>"
        "<ns1:getAllBrovantCampaignsReturn><ns1:id>1</ns1:id><ns1:futureField>x</ns1:futureField>"
        "<ns1:countries>ignored here</ns1:countries></ns1:getAllBrovantCampaignsReturn>"
        "<ns1:somethingNew><ns1:id>99</ns1:id></ns1:somethingNew>"
        "<ns1:getAllBrovantCampaignsReturn><ns1:id>2</ns1:id><ns1:geoTargeting>"
        "<ns1:countries>DE</ns1:countries><ns1:regions>DE-BY</ns1:regions>"
        "<ns1:countries>FR</ns1:countries></ns1:geoTargeting>"
        "<ns1:networkTargeting/></ns1:getAllBrovantCampaignsReturn>"
        "</ns1:getAllBrovantCampaignsResponse>");
    cs::_ns1__getAllBrovantCampaigns request;
    cs::_ns1__getAllBrovantCampaignsResponse response;
    ASSERT_EQ(Call(&cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response), SOAP_OK);
    ASSERT_NE(response.getAllBrovantCampaignsReturn, nullptr);
    ASSERT_EQ(response.getAllBrovantCampaignsReturn->size(), 2u);
    EXPECT_EQ((*response.getAllBrovantCampaignsReturn)[0]->id, 1);
    EXPECT_EQ((*response.getAllBrovantCampaignsReturn)[0]->geoTargeting, nullptr);
    const cs::ns1__Campaign& second = *(*response.getAllBrovantCampaignsReturn)[1];
    EXPECT_EQ(second.id, 2);
    ASSERT_NE(second.geoTargeting, nullptr);
    // "regions" stands between the two countries in the answer, so the reader has to go on adding
    // to the same list when the name comes up again.
    EXPECT_THAT(*second.geoTargeting->countries, ElementsAre("DE", "FR"));
    ASSERT_NE(second.networkTargeting, nullptr);
    // An empty element gives a record whose list is null. Finding networkTargeting set is
    // therefore not enough; callers must check the list too.
    EXPECT_EQ(second.networkTargeting->networkTypes, nullptr);
  }
  {
    SCOPED_TRACE("a response without children");
    AnswerWith("<ns1:getAllBrovantCampaignsResponse/>");
    cs::_ns1__getAllBrovantCampaigns request;
    cs::_ns1__getAllBrovantCampaignsResponse response;
    ASSERT_EQ(Call(&cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response), SOAP_OK);
    // No results means a null list here and not an empty vector, so a loop over the result needs a
    // check first.
    EXPECT_EQ(response.getAllBrovantCampaignsReturn, nullptr);
  }
  {
    SCOPED_TRACE("a second single result");
    AnswerWith(
        "<ns1:getCampaignResponse><ns1:getCampaignReturn><ns1:id>5</ns1:id>"
        "</ns1:getCampaignReturn><ns1:getCampaignReturn><ns1:id>6</ns1:id>"
        "</ns1:getCampaignReturn></ns1:getCampaignResponse>");
    cs::_ns1__getCampaign request;
    cs::_ns1__getCampaignResponse response;
    ASSERT_EQ(Call(&cs::Campaign::__ns1__getCampaign, &request, &response), SOAP_OK);
    ASSERT_NE(response.getCampaignReturn, nullptr);
    // Where one result is allowed and two arrive, the first is kept: 5 and not 6. The extra one is
    // skipped without an error.
    EXPECT_EQ(response.getCampaignReturn->id, 5);
  }
  {
    SCOPED_TRACE("an update answer with content");
    AnswerWith(
        "<ns1:updateCampaignListResponse><ns1:note>done</ns1:note>"
        "</ns1:updateCampaignListResponse>");
    cs::_ns1__updateCampaignList request;
    cs::_ns1__updateCampaignListResponse response;
    // This response has no members to fill, so its content is passed over and the status stays
    // SOAP_OK.
    EXPECT_EQ(Call(&cs::Campaign::__ns1__updateCampaignList, &request, &response), SOAP_OK);
  }
  {
    SCOPED_TRACE("a change report with absent lists");
    AnswerWith(
        "<ns1:getAllChangedBrovantCampaignsResponse><ns1:getAllChangedBrovantCampaignsReturn>"
        "<ns1:campaignId>3</ns1:campaignId><ns1:campaignChanged>false</ns1:campaignChanged>"
        "<ns1:changedAdGroups><ns1:adGroupId>4</ns1:adGroupId></ns1:changedAdGroups>"
        "</ns1:getAllChangedBrovantCampaignsReturn></ns1:getAllChangedBrovantCampaignsResponse>");
    cs::_ns1__getAllChangedBrovantCampaigns request;
    cs::_ns1__getAllChangedBrovantCampaignsResponse response;
    ASSERT_EQ(Call(&cs::Campaign::__ns1__getAllChangedBrovantCampaigns, &request, &response),
              SOAP_OK);
    ASSERT_NE(response.getAllChangedBrovantCampaignsReturn, nullptr);
    // The ad group came with its id and nothing else. The three lists below must be null, since an
    // empty vector would hide that the elements were absent.
    const auto& group = *(*(*response.getAllChangedBrovantCampaignsReturn)[0]->changedAdGroups)[0];
    EXPECT_EQ(group.adGroupId, 4);
    EXPECT_EQ(group.changedCreatives, nullptr);
    EXPECT_EQ(group.changedCriteria, nullptr);
    EXPECT_EQ(group.deletedCriteria, nullptr);
  }
}

TEST_F(CampaignServiceTest, RequiredResultIsInsistedOnOnlyInStrictMode) {
  cs::_ns1__getOptimizeAdServing request;
  request.campaignId = 11;
  cs::_ns1__getOptimizeAdServingResponse response;
  // Set to true beforehand so that the false below proves that the call resets the record. Without
  // this a leftover value could pass for an answer.
  response.getOptimizeAdServingReturn = true;
  AnswerWith("<ns1:getOptimizeAdServingResponse/>");
  ASSERT_EQ(Call(&cs::Campaign::__ns1__getOptimizeAdServing, &request, &response), SOAP_OK);
  EXPECT_FALSE(response.getOptimizeAdServingReturn);

  // The flag is added to the mode set in SetUp() and holds for the rest of this test. The next
  // test starts with a new proxy.
  soap_set_mode(proxy_.soap, SOAP_XML_STRICT);
  // Scripted a second time, so that both calls get the same answer and the mode is the one
  // difference between them.
  AnswerWith("<ns1:getOptimizeAdServingResponse/>");
  EXPECT_EQ(Call(&cs::Campaign::__ns1__getOptimizeAdServing, &request, &response), SOAP_OCCURS);
}

TEST_F(CampaignServiceTest, WithoutAResponseRecordTheRequestIsOnlySent) {
  cs::_ns1__setOptimizeAdServing request;
  request.campaignId = 12;
  request.enable = false;
  // The cast is needed for Call() to deduce its Response type; a bare nullptr has a type of its
  // own that matches no pointer parameter.
  EXPECT_EQ(Call(&cs::Campaign::__ns1__setOptimizeAdServing, &request,
                 static_cast<cs::_ns1__setOptimizeAdServingResponse*>(nullptr)),
            SOAP_OK);
  // Nothing waits for an answer, so the service may still be recording.
  json requests;
  // The predicate keeps its last reading in "requests", which is used after the wait.
  // LastRequest() would not do here, as it reads once and fails if the list is still empty.
  ASSERT_TRUE(WaitUntil(
      [&] {
        requests = service_->Requests();
        return requests.is_array() && !requests.empty();
      },
      "the service's record of the request"));
  const json request_seen = requests.back();
  EXPECT_TRUE(request_seen.value("validated", false)) << Str(request_seen, "error");
  EXPECT_EQ(Str(request_seen, "operation"), "setOptimizeAdServing");
}

TEST_F(CampaignServiceTest, AFaultLeavesTheResponseAtItsDefaults) {
  // The fault is scripted, so the request itself is valid. It comes back as SOAP_FAULT, while a
  // refused request in the table test gives SOAP_CLI_FAULT, so callers should not compare with
  // just one of them.
  ASSERT_TRUE(service_->Script({{"action", "fault"}, {"code", 42}, {"message", "nope"}}));
  cs::_ns1__getAllBrovantCampaigns request;
  cs::_ns1__getAllBrovantCampaignsResponse response;
  EXPECT_EQ(Call(&cs::Campaign::__ns1__getAllBrovantCampaigns, &request, &response), SOAP_FAULT);
  EXPECT_EQ(response.getAllBrovantCampaignsReturn, nullptr);
  // The details of the fault hang on the proxy's context and not on the response record, so they
  // have to be read from there.
  ASSERT_NE(proxy_.soap->fault, nullptr);
}

}  // namespace
