// Website posting: an added website takes its service id, and its status
// only from a record that names the website type.
#include "upload/tests/posting_fixture.h"  // first: the request header type

#include "store/items/ryx_website_item.h"
#include "upload/website_post_manager.h"

namespace {

using upload_test::PostingFixture;

// Posts two new websites and answers with a hand-written response, then reads the ids, statuses
// and states back from the account rows. Returned records are matched to the posted items by their
// order.
class WebsitePostingTest : public PostingFixture {};

TEST_F(WebsitePostingTest, AnAddedWebsiteTakesItsIdAndOnlyATypedRecordsStatus) {
  SeedService({{"criteria", nlohmann::json::array()}});
  // Local ids in insertion order, so ids[0] belongs to the typed record and ids[1] to the untyped
  // one.
  std::vector<int32_t> ids;
  for (const char* url : {"a.example", "b.example"}) {
    RyxWebsiteItem website;
    website.set_local_ad_group_id(1);
    website.set_ad_group_id(200);
    website.set_url(url);
    website.set_state(NEW);
    ids.push_back(website.Insert(statements_));
  }
  // The second record comes back without its type.
  std::string body =
      "<ns1:addCriteriaResponse>"
      "<ns1:addCriteriaReturn xsi:type=\"ns1:Website\"><ns1:adGroupId>200</ns1:adGroupId>"
      "<ns1:criterionType>Website</ns1:criterionType><ns1:id>9200</ns1:id>"
      "<ns1:status>OnHold</ns1:status></ns1:addCriteriaReturn>"
      "<ns1:addCriteriaReturn><ns1:adGroupId>200</ns1:adGroupId><ns1:id>9201</ns1:id>"
      "<ns1:status>Disabled</ns1:status></ns1:addCriteriaReturn></ns1:addCriteriaResponse>";
  // The raw action sends this body as it stands. Its ns1 namespace is taken from the service, so
  // that the response elements carry the one the client expects.
  ASSERT_TRUE(
      service_.Script({{"service", "CriterionService"},
                       {"operation", "addCriteria"},
                       {"action", "raw"},
                       {"body",
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><soapenv:Envelope "
                        "xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"" +
                            FakeService::ApiNamespace() + "\"><soapenv:Body>" + body +
                            "</soapenv:Body></soapenv:Envelope>"}}));
  {
    WebsitePostManager manager(statements_, &header_, &report_);
    manager.PostChanges(Statements::kSelectWebsitesToPost);
  }
  auto column = [&](const char* name, int32_t id) {
    return Int(std::string("select ") + name +
               " from Websites where localId = " + std::to_string(id));
  };
  EXPECT_EQ(column("websiteId", ids[0]), 9200);
  // OnHold is stored as 2 from the typed record.
  EXPECT_EQ(column("status", ids[0]), 2);
  EXPECT_EQ(column("websiteId", ids[1]), 9201);
  // Disabled is not taken over from the untyped record, so the status stays 0, while id 9201 is
  // stored and the row becomes NORMAL.
  EXPECT_EQ(column("status", ids[1]), 0);
  EXPECT_EQ(column("state", ids[1]), NORMAL);
  // Both websites count as successes; the missing type costs only the status.
  EXPECT_EQ(report_.lines(), (UploadReport::Lines{{{1, 500}, {2, 0}}}));
}

}  // namespace
