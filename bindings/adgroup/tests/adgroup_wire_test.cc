// Every ad group operation against the loopback test service: the request
// as the service received it (element names, order, values) and the
// response as read into the records.

#include "envH.h"  // first: the request header type

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agsAdGroupProxy.h"
#include "agsH.h"
#include "bindings/tests/wire_test_support.h"

namespace {

using nlohmann::json;
using ::testing::ElementsAre;

// A hex escape takes in as many hex digits as follow it. Here \xBC is followed by "n" and the
// other escapes by a backslash, a space or the end, so none swallows a letter; a name with a to f
// right after an escape would need the literal split in two.
constexpr const char kUtf8Name[] = "m\xC3\xBCnchen \xE5\x8C\x97\xE4\xBA\xAC";  // münchen 北京

// Each test starts from the same three seeded ad groups, calls the generated proxy and then checks
// the XML sent, the records read back or, for writes, the data the service has stored.
class AdGroupWireTest : public ryx_wire::ServiceFixture<ags::AdGroup> {
 protected:
  AdGroupWireTest() : ServiceFixture("AdGroupService", ags_namespaces) {}

  void SetUp() override {
    ServiceFixture::SetUp();
    // Groups 11 and 13 belong to campaign 7 and group 12 to campaign 8, so a filter by campaign
    // has something to leave out. Group 11 carries optional members and 13 none, which lets the
    // tests tell read values from absent ones. The order matters too: the update test indexes the
    // stored list by position.
    Seed({{"ad_groups",
           {{{"campaignId", 7},
             {"id", 11},
             {"name", kUtf8Name},
             {"status", "Paused"},
             {"maxCpc", 1500000},
             {"maxContentCpc", 900000},
             {"maxCpm", 2500000}},
            {{"campaignId", 8}, {"id", 12}, {"name", "other"}},
            {{"campaignId", 7}, {"id", 13}}}},
          {"ad_group_stats",
           {{{"averagePosition", 1.5},
             {"clicks", 10},
             {"conversionRate", 0.25},
             {"conversions", 3},
             {"cost", 4200000},
             {"id", 11},
             {"impressions", 1000}},
            {{"averagePosition", 2.0},
             {"clicks", 0},
             {"conversionRate", 0.0},
             {"conversions", 0},
             {"cost", 0},
             {"id", 13},
             {"impressions", 5}}}}});
  }

  // The result is a copy taken at the time of the call, so ask for it after the operation whose
  // effect is being checked.
  json ModelAdGroups() { return service_.Model()["accounts"][0]["ad_groups"]; }
};

TEST_F(AdGroupWireTest, GetAllAdGroupsSendsCampaignIdWithCapitalIdAndReadsEveryMember) {
  ags::_ns1__getAllAdGroups request;
  request.campaignID = 7;
  ags::_ns1__getAllAdGroupsResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__getAllAdGroups, &request, &response), SOAP_OK);
  // The argument is spelled campaignID on the wire, while the ad group's own member is campaignId;
  // XML names are case-sensitive.
  ExpectRequest("getAllAdGroups", {"ns1:campaignID"});
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:campaignID"), "7");
  // The header value is two quote characters, the quoted empty action, and not an empty string.
  EXPECT_EQ(LastRequest()["soap_action"], "\"\"");

  ASSERT_NE(response.getAllAdGroupsReturn, nullptr);
  ASSERT_EQ(response.getAllAdGroupsReturn->size(), 2u);
  const ags::ns1__AdGroup* full = (*response.getAllAdGroupsReturn)[0];
  EXPECT_EQ(full->campaignId, 7);
  EXPECT_EQ(full->id, 11);
  ASSERT_NE(full->name, nullptr);
  EXPECT_EQ(*full->name, kUtf8Name);
  ASSERT_NE(full->status, nullptr);
  EXPECT_EQ(*full->status, ags::ns1__AdGroupStatus__Paused);
  ASSERT_TRUE(full->maxCpc && full->maxContentCpc && full->maxCpm);
  EXPECT_EQ(*full->maxCpc, 1500000);
  EXPECT_EQ(*full->maxContentCpc, 900000);
  EXPECT_EQ(*full->maxCpm, 2500000);

  // Group 13 was seeded without optional members. They must read as null, not as zero or an empty
  // text, so that a caller can tell "not given" from a real value.
  const ags::ns1__AdGroup* bare = (*response.getAllAdGroupsReturn)[1];
  EXPECT_EQ(bare->id, 13);
  EXPECT_EQ(bare->name, nullptr);
  EXPECT_EQ(bare->status, nullptr);
  EXPECT_EQ(bare->maxCpc, nullptr);
}

TEST_F(AdGroupWireTest, GetAdGroupListSendsOneAdgroupIDsElementPerId) {
  // The ids run against the seeded order of 11, 12, 13, so the checks on entries 0 and 1 show that
  // the requested order is kept.
  std::vector<int> ids = {13, 12};
  ags::_ns1__getAdGroupList request;
  request.adgroupIDs = &ids;
  ags::_ns1__getAdGroupListResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__getAdGroupList, &request, &response), SOAP_OK);
  ExpectRequest("getAdGroupList", {"ns1:adgroupIDs", "ns1:adgroupIDs"});
  ASSERT_NE(response.getAdGroupListReturn, nullptr);
  ASSERT_EQ(response.getAdGroupListReturn->size(), 2u);
  EXPECT_EQ((*response.getAdGroupListReturn)[0]->id, 13);
  EXPECT_EQ((*response.getAdGroupListReturn)[1]->id, 12);
  ASSERT_NE((*response.getAdGroupListReturn)[1]->name, nullptr);
  EXPECT_EQ(*(*response.getAdGroupListReturn)[1]->name, "other");
}

TEST_F(AdGroupWireTest, NullAndEmptyIdListsBothSendAnEmptyRequestElement) {
  std::vector<int> none;
  // The cast is needed because a braced list deduces its element type only when its entries agree,
  // and nullptr has a type of its own.
  for (std::vector<int>* ids : {static_cast<std::vector<int>*>(nullptr), &none}) {
    ags::_ns1__getAdGroupList request;
    request.adgroupIDs = ids;
    ags::_ns1__getAdGroupListResponse response;
    ASSERT_EQ(Call(&ags::AdGroup::__ns1__getAdGroupList, &request, &response), SOAP_OK);
    // Neither case leaves an adgroupIDs element behind, so the service cannot tell a null list
    // from an empty one.
    ExpectRequest("getAdGroupList", {});
    // An absent result list stays null rather than becoming an empty list.
    EXPECT_EQ(response.getAdGroupListReturn, nullptr);
  }
}

TEST_F(AdGroupWireTest, GetAdGroupReadsOneAdGroup) {
  ags::_ns1__getAdGroup request;
  request.adGroupId = 12;
  ags::_ns1__getAdGroupResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__getAdGroup, &request, &response), SOAP_OK);
  ExpectRequest("getAdGroup", {"ns1:adGroupId"});
  ASSERT_NE(response.getAdGroupReturn, nullptr);
  EXPECT_EQ(response.getAdGroupReturn->campaignId, 8);
  EXPECT_EQ(response.getAdGroupReturn->id, 12);
}

TEST_F(AdGroupWireTest, AddAdGroupWritesTheAdGroupInWireOrderWithUtf8Text) {
  LONG64 max_cpc = 1200000;
  LONG64 max_cpm = 3000000;
  std::string name = kUtf8Name;
  ags::ns1__AdGroupStatus status = ags::ns1__AdGroupStatus__Paused;
  ags::ns1__AdGroup ad_group;
  // Filled out of order: the wire order is the type's.
  ad_group.status = &status;
  // The record holds plain pointers to these locals, so they must stay alive until the call has
  // written the request.
  ad_group.name = &name;
  ad_group.maxCpm = &max_cpm;
  ad_group.maxCpc = &max_cpc;
  ad_group.campaignId = 7;
  ags::_ns1__addAdGroup request;
  request.campaignID = 7;
  request.newData = &ad_group;
  ags::_ns1__addAdGroupResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__addAdGroup, &request, &response), SOAP_OK);
  ExpectRequest("addAdGroup", {"ns1:campaignID", "ns1:newData"});
  const std::string xml = LastXml();
  // id was never set but is a required member, so it is written anyway. maxContentCpc is optional
  // and null, so no element stands between maxCpc and maxCpm.
  EXPECT_EQ(ryx_wire::Children(xml, "ns1:newData"),
            (std::vector<std::string>{"ns1:campaignId", "ns1:id", "ns1:maxCpc", "ns1:maxCpm",
                                      "ns1:name", "ns1:status"}));
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:name"), kUtf8Name);  // UTF-8 bytes, not re-encoded
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:status"), "Paused");
  EXPECT_EQ(ryx_wire::StartTag(xml, "ns1:newData"), "<ns1:newData>");  // no xsi:type

  ASSERT_NE(response.addAdGroupReturn, nullptr);
  EXPECT_EQ(response.addAdGroupReturn->id, 5000);
  ASSERT_NE(response.addAdGroupReturn->name, nullptr);
  EXPECT_EQ(*response.addAdGroupReturn->name, kUtf8Name);
  // The new group is stored after the three seeded ones, so it is the last. Looking at the stored
  // copy shows that the name arrived intact, apart from what the response says.
  EXPECT_EQ(ModelAdGroups().back()["name"], kUtf8Name);
}

TEST_F(AdGroupWireTest, AddAdGroupListReturnsTheNewIdsInRequestOrder) {
  std::string first_name = "first";
  std::string second_name = "second";
  ags::ns1__AdGroup first;
  first.name = &first_name;
  ags::ns1__AdGroup second;
  second.name = &second_name;
  std::vector<ags::ns1__AdGroup*> batch = {&first, &second};
  ags::_ns1__addAdGroupList request;
  request.campaignID = 8;
  request.newData = &batch;
  ags::_ns1__addAdGroupListResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__addAdGroupList, &request, &response), SOAP_OK);
  ExpectRequest("addAdGroupList", {"ns1:campaignID", "ns1:newData", "ns1:newData"});
  // An ad group with only its required members set writes exactly those.
  EXPECT_EQ(ryx_wire::Children(LastXml(), "ns1:newData"),
            (std::vector<std::string>{"ns1:campaignId", "ns1:id", "ns1:name"}));
  ASSERT_NE(response.addAdGroupListReturn, nullptr);
  ASSERT_EQ(response.addAdGroupListReturn->size(), 2u);
  // Ids are given out in the order of the request, 5000 and then 5001, so a caller can match the
  // entries to the groups it sent by position.
  EXPECT_EQ((*response.addAdGroupListReturn)[0]->id, 5000);
  EXPECT_EQ(*(*response.addAdGroupListReturn)[0]->name, "first");
  EXPECT_EQ((*response.addAdGroupListReturn)[1]->id, 5001);
  // second.campaignId was not set; the 8 comes from the request's own campaignID.
  EXPECT_EQ((*response.addAdGroupListReturn)[1]->campaignId, 8);
}

TEST_F(AdGroupWireTest, UpdatesSendChangedData) {
  std::string renamed = "renamed";
  ags::ns1__AdGroup one;
  one.campaignId = 7;
  one.id = 13;
  one.name = &renamed;
  ags::_ns1__updateAdGroup single;
  single.changedData = &one;
  ags::_ns1__updateAdGroupResponse single_response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__updateAdGroup, &single, &single_response), SOAP_OK);
  ExpectRequest("updateAdGroup", {"ns1:changedData"});

  ags::ns1__AdGroupStatus deleted = ags::ns1__AdGroupStatus__Deleted;
  ags::ns1__AdGroup two;
  two.campaignId = 8;
  two.id = 12;
  two.status = &deleted;
  // Group 13 is sent again with the same name, so the batch leaves the first update's result
  // standing and both changes can be checked together at the end.
  std::vector<ags::ns1__AdGroup*> batch = {&one, &two};
  ags::_ns1__updateAdGroupList list;
  list.changedData = &batch;
  ags::_ns1__updateAdGroupListResponse list_response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__updateAdGroupList, &list, &list_response), SOAP_OK);
  ExpectRequest("updateAdGroupList", {"ns1:changedData", "ns1:changedData"});

  // Read only after both updates. Positions follow the seeded order, so index 2 is group 13 and
  // index 1 is group 12.
  json groups = ModelAdGroups();
  EXPECT_EQ(groups[2]["name"], "renamed");
  EXPECT_EQ(groups[1]["status"], "Deleted");
}

TEST_F(AdGroupWireTest, GetAdGroupStatsSendsItsQuirkyNamesInOrderAndReadsTheRows) {
  std::vector<int> ids = {11, 13};
  ags::_ns1__getAdGroupStats request;
  // This operation spells the member campaignId, unlike the campaignID of getAllAdGroups.
  request.campaignId = 7;
  request.adGroupIds = &ids;
  request.startDay = "2024-01-01";
  request.endDay = "2024-01-31";
  request.inPST = false;
  ags::_ns1__getAdGroupStatsResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__getAdGroupStats, &request, &response), SOAP_OK);
  ExpectRequest("getAdGroupStats", {"ns1:campaignId", "ns1:adGroupIds", "ns1:adGroupIds",
                                    "ns1:startDay", "ns1:endDay", "ns1:inPST"});
  const std::string xml = LastXml();
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:startDay"), "2024-01-01");
  EXPECT_EQ(ryx_wire::Text(xml, "ns1:inPST"), "false");

  ASSERT_NE(response.getAdGroupStatsReturn, nullptr);
  ASSERT_EQ(response.getAdGroupStatsReturn->size(), 2u);
  const ags::ns1__StatsRecord* row = (*response.getAdGroupStatsReturn)[0];
  EXPECT_EQ(row->id, 11);
  EXPECT_DOUBLE_EQ(row->averagePosition, 1.5);
  EXPECT_EQ(row->clicks, 10);
  EXPECT_DOUBLE_EQ(row->conversionRate, 0.25);
  EXPECT_EQ(row->conversions, 3);
  EXPECT_EQ(row->cost, 4200000);
  EXPECT_EQ(row->impressions, 1000);
  EXPECT_EQ((*response.getAdGroupStatsReturn)[1]->impressions, 5);
}

TEST_F(AdGroupWireTest, EmptyDateIsSentAsAnEmptyElement) {
  ags::_ns1__getAdGroupStats request;
  request.campaignId = 7;
  ags::_ns1__getAdGroupStatsResponse response;
  // The status is left unchecked: the test is about the request the service received, whatever it
  // answers to empty dates.
  Call(&ags::AdGroup::__ns1__getAdGroupStats, &request, &response);
  const std::string xml = LastXml();
  // adGroupIds is null and leaves no element, while the unset dates are required members and still
  // take their places.
  EXPECT_EQ(
      ryx_wire::Children(xml, "ns1:getAdGroupStats"),
      (std::vector<std::string>{"ns1:campaignId", "ns1:startDay", "ns1:endDay", "ns1:inPST"}));
  EXPECT_EQ(ryx_wire::StartTag(xml, "ns1:startDay"), "<ns1:startDay/>");
}

TEST_F(AdGroupWireTest, StatusWithoutATableRowIsWrittenAsItsNumber) {
  // 3: within the two bits of the enumeration's range, without a literal.
  auto status = static_cast<ags::ns1__AdGroupStatus>(3);
  ags::ns1__AdGroup ad_group;
  ad_group.status = &status;
  ags::_ns1__updateAdGroup request;
  request.changedData = &ad_group;
  ags::_ns1__updateAdGroupResponse response;
  Call(&ags::AdGroup::__ns1__updateAdGroup, &request, &response);
  EXPECT_EQ(ryx_wire::Text(LastXml(), "ns1:status"), "3");
}

TEST_F(AdGroupWireTest, ReaderSkipsForeignElementsAndCollectsSeparatedEntries) {
  // The reply mixes what the reader must cope with: members out of the type's order, an unknown
  // element whose nested id 99 must not overwrite the ad group's id 1, a repeated name, and a
  // foreign element between two list entries, the second of which uses another prefix.
  ScriptRaw("getAllAdGroups",
            "<ns1:getAllAdGroupsResponse>"
            "<ns1:getAllAdGroupsReturn><ns1:status>Deleted</ns1:status><ns1:id>1</ns1:id>"
            "<ns1:unknown><ns1:id>99</ns1:id></ns1:unknown><ns1:campaignId>7</ns1:campaignId>"
            "<ns1:name>a</ns1:name><ns1:name>second name</ns1:name></ns1:getAllAdGroupsReturn>"
            "<ns1:somethingElse>x</ns1:somethingElse>"
            "<svc:getAllAdGroupsReturn><svc:id>2</svc:id></svc:getAllAdGroupsReturn>"
            "</ns1:getAllAdGroupsResponse>");
  ags::_ns1__getAllAdGroups request;
  ags::_ns1__getAllAdGroupsResponse response;
  ASSERT_EQ(Call(&ags::AdGroup::__ns1__getAllAdGroups, &request, &response), SOAP_OK);
  ASSERT_NE(response.getAllAdGroupsReturn, nullptr);
  // The foreign element between the entries neither ends the list nor counts as an entry.
  ASSERT_EQ(response.getAllAdGroupsReturn->size(), 2u);
  const ags::ns1__AdGroup* first = (*response.getAllAdGroupsReturn)[0];
  EXPECT_EQ(first->id, 1);
  EXPECT_EQ(first->campaignId, 7);
  ASSERT_NE(first->status, nullptr);
  EXPECT_EQ(*first->status, ags::ns1__AdGroupStatus__Deleted);
  ASSERT_NE(first->name, nullptr);
  EXPECT_EQ(*first->name, "a");  // a repeated member keeps its first value
  EXPECT_EQ((*response.getAllAdGroupsReturn)[1]->id, 2);
}

TEST_F(AdGroupWireTest, UpdateResponseContentIsSkipped) {
  ScriptRaw("updateAdGroupList",
            "<ns1:updateAdGroupListResponse><ns1:whatever>1</ns1:whatever>"
            "</ns1:updateAdGroupListResponse>");
  ags::_ns1__updateAdGroupList request;
  ags::_ns1__updateAdGroupListResponse response;
  // The status is the only result checked: an unexpected child in the response must be passed over
  // and not turn into an error.
  EXPECT_EQ(Call(&ags::AdGroup::__ns1__updateAdGroupList, &request, &response), SOAP_OK);
}

}  // namespace
