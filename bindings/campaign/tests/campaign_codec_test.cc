// Writing and reading the campaign binding's types in memory: enumeration
// tables, the criterion class chosen by xsi:type, member order of the types
// that no request carries, and what the readers skip.

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bindings/campaign/tests/wire_text.h"
#include "csCampaignProxy.h"
#include "csH.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// One context serves both directions. Objects made with soap_new_* and whatever a read allocates
// belong to it and live until the fixture is destroyed, so the tests hold plain pointers and
// delete nothing.
class CampaignCodecTest : public ::testing::Test {
 protected:
  // SOAP_C_UTFSTRING keeps strings as UTF-8 bytes, which the check on the keyword's non-ASCII text
  // depends on. The namespace table has to be in place before any reading or writing, because it
  // ties the ns1 prefix to the service's URI.
  CampaignCodecTest() : soap_(soap_new1(SOAP_C_UTFSTRING)) { soap_->namespaces = cs_namespaces; }
  ~CampaignCodecTest() override {
    // The order matters: soap_destroy deletes the C++ objects the context manages, soap_end frees
    // its remaining data, and only then may soap_free release the context itself.
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
  }

  // Writes one object under the element "ns1:x".
  template <typename T>
  std::string Write(const T& object) {
    std::ostringstream out;
    soap_->os = &out;
    // These checks use EXPECT because ASSERT returns without a value and so does not compile in a
    // function that returns a string.
    EXPECT_EQ(soap_begin_send(soap_), SOAP_OK);
    EXPECT_EQ(object.soap_out(soap_, "ns1:x", -1, ""), SOAP_OK);
    // Ending the send flushes what is still buffered, so the text is taken from the stream only
    // afterwards.
    EXPECT_EQ(soap_end_send(soap_), SOAP_OK);
    soap_->os = nullptr;
    return out.str();
  }

  // Reads "ns1:x" holding `content` into `object`; returns the status.
  template <typename T>
  int Read(const std::string& content, T* object) {
    // ns1 and other are bound to the same URI, so the content may name a type under either prefix.
    std::istringstream in(
        std::string("<ns1:x xmlns:ns1=\"") + ApiNamespace() + "\" xmlns:other=\"" + ApiNamespace() +
        "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + content + "</ns1:x>");
    soap_->is = &in;
    int status = soap_begin_recv(soap_);
    // Each step runs only if the one before succeeded. soap_in reports failure by returning null
    // and leaves the code in soap_->error, which is what the caller gets.
    if (status == SOAP_OK && object->soap_in(soap_, "ns1:x", "") == nullptr) status = soap_->error;
    if (status == SOAP_OK) status = soap_end_recv(soap_);
    soap_->is = nullptr;
    return status;
  }

  static const char* ApiNamespace() {
    for (const Namespace* n = cs_namespaces; n->id; ++n)
      if (std::string(n->id) == "ns1") return n->ns;
    return "";
  }

  soap* soap_;
};

// One enumeration's code table, reached through its generated conversions.
struct EnumTable {
  const char* name;
  std::vector<std::pair<int, std::string>> rows;
  // Both conversions work on plain ints, so that tables for different enumeration types fit in one
  // vector and one loop can test them all.
  std::function<const char*(soap*, int)> to_text;
  std::function<int(soap*, const char*, int*)> from_text;
};

// E is deduced from the two generated functions, which must therefore belong to the same
// enumeration; the lambdas cast between it and int.
template <typename E>
EnumTable MakeTable(const char* name, std::vector<std::pair<int, std::string>> rows,
                    const char* (*to_text)(soap*, E), int (*from_text)(soap*, const char*, E*)) {
  return {name, std::move(rows),
          [to_text](soap* s, int v) { return to_text(s, static_cast<E>(v)); },
          [from_text](soap* s, const char* t, int* v) {
            // e starts at zero, so *v gets a defined value even when the text is refused. The
            // returned status, not *v, tells whether the text was accepted.
            E e{};
            const int status = from_text(s, t, &e);
            *v = static_cast<int>(e);
            return status;
          }};
}

// The smallest value without a row among those the enumeration can hold,
// -1 when every one of them has a row.
int UnlistedValueInRange(const std::vector<std::pair<int, std::string>>& rows) {
  // range becomes the smallest power of two above the largest value. For rows 0, 1, 2 that is 4
  // and the answer is 3; for CampaignStatus the largest value is 50, the range 64 and the answer
  // 6; for rows 0 and 1 the range is 2 and the answer -1.
  int largest = 0;
  for (const auto& row : rows) largest = std::max(largest, row.first);
  int range = 1;
  while (range <= largest) range <<= 1;
  // Staying below range matters because casting a number outside it to an enumeration without a
  // fixed underlying type is undefined behavior.
  for (int value = 0; value < range; ++value) {
    bool listed = false;
    for (const auto& row : rows) listed = listed || row.first == value;
    if (!listed) return value;
  }
  return -1;
}

TEST_F(CampaignCodecTest, EnumerationTablesMapBothWaysAndFallBackToNumbers) {
  const std::vector<EnumTable> tables = {
      MakeTable("CampaignStatus",
                {{0, "Active"},
                 {1, "Pending"},
                 {2, "Ended"},
                 {3, "Paused"},
                 {4, "Deleted"},
                 {5, "Suspended"},
                 {50, "Scratchpad"}},
                cs::soap_ns1__CampaignStatus2s, cs::soap_s2ns1__CampaignStatus),
      MakeTable("NetworkType", {{0, "ZorvanSearch"}, {1, "SearchNetwork"}, {2, "ContentNetwork"}},
                cs::soap_ns1__NetworkType2s, cs::soap_s2ns1__NetworkType),
      MakeTable("DayOfWeek",
                {{0, "Monday"},
                 {1, "Tuesday"},
                 {2, "Wednesday"},
                 {3, "Thursday"},
                 {4, "Friday"},
                 {5, "Saturday"},
                 {6, "Sunday"}},
                cs::soap_ns1__DayOfWeek2s, cs::soap_s2ns1__DayOfWeek),
      MakeTable("AdScheduleStatus", {{0, "Disabled"}, {1, "Enabled"}},
                cs::soap_ns1__AdScheduleStatus2s, cs::soap_s2ns1__AdScheduleStatus),
      MakeTable("CriterionStatus",
                {{0, "Normal"},
                 {1, "InTrial"},
                 {2, "OnHold"},
                 {3, "Disabled"},
                 {4, "Disapproved"},
                 {5, "Deleted"}},
                cs::soap_ns1__CriterionStatus2s, cs::soap_s2ns1__CriterionStatus),
      MakeTable("KeywordType", {{0, "Broad"}, {1, "Exact"}, {2, "Phrase"}},
                cs::soap_ns1__KeywordType2s, cs::soap_s2ns1__KeywordType),
      MakeTable("ImageType", {{0, "image"}, {1, "dynamicImage"}, {2, "flash"}},
                cs::soap_ns1__ImageType2s, cs::soap_s2ns1__ImageType),
      MakeTable("AdStatus", {{0, "Enabled"}, {1, "Disabled"}, {2, "Paused"}},
                cs::soap_ns1__AdStatus2s, cs::soap_s2ns1__AdStatus),
  };
  for (const EnumTable& table : tables) {
    SCOPED_TRACE(table.name);
    for (const auto& [value, text] : table.rows) {
      EXPECT_EQ(table.to_text(soap_, value), text);
      int read = -1;
      EXPECT_EQ(table.from_text(soap_, text.c_str(), &read), SOAP_OK) << text;
      EXPECT_EQ(read, value) << text;
    }
    // A value the table lacks is written as its decimal number; only values
    // within the enumeration's range (the bits of its largest literal) are
    // values the program can hold.
    const int unlisted = UnlistedValueInRange(table.rows);
    // Only AdScheduleStatus is passed over here: its two values fill its whole range.
    if (unlisted >= 0) {
      EXPECT_EQ(table.to_text(soap_, unlisted), std::to_string(unlisted));
    }
    // Texts match case-sensitively only.
    std::string wrong_case = table.rows.front().second;
    // In ASCII the bit 0x20 is what separates upper from lower case, so flipping it turns "Active"
    // into "active" and "image" into "Image".
    wrong_case[0] ^= 0x20;
    int read = -1;
    EXPECT_EQ(table.from_text(soap_, wrong_case.c_str(), &read), SOAP_TYPE) << wrong_case;
    // The refusal leaves its code in the shared context; clearing it keeps it out of the next
    // table's checks.
    soap_->error = SOAP_OK;
  }
}

TEST_F(CampaignCodecTest, CriterionClassFollowsXsiType) {
  // The content holds four changedCriteria and two deletedCriteria, interleaved and with an
  // unknown element among them, so the reader must sort entries into lists by name while keeping
  // the order within each list.
  cs::ns1__AdGroupChangeInfo info;
  const std::string content =
      "<ns1:adGroupId>12</ns1:adGroupId><ns1:adGroupChanged>true</ns1:adGroupChanged>"
      // A keyword with all thirteen members.
      "<ns1:changedCriteria xsi:type=\"ns1:Keyword\"><ns1:adGroupId>12</ns1:adGroupId>"
      "<ns1:criterionType>Keyword</ns1:criterionType>"
      "<ns1:destinationUrl>http://a.example/</ns1:destinationUrl>"
      "<ns1:exemptionRequest>why</ns1:exemptionRequest><ns1:id>5000000001</ns1:id>"
      "<ns1:language>de</ns1:language><ns1:negative>false</ns1:negative>"
      "<ns1:paused>1</ns1:paused><ns1:status>OnHold</ns1:status><ns1:maxCpc>150000</ns1:maxCpc>"
      "<ns1:minCpc>50000</ns1:minCpc><ns1:text>münchen 北京</ns1:text>"
      "<ns1:type>Phrase</ns1:type></ns1:changedCriteria>"
      "<ns1:deletedCriteria>5000000000</ns1:deletedCriteria>"
      // A website under another prefix bound to the service's namespace.
      "<ns1:changedCriteria xsi:type=\"other:Website\"><ns1:adGroupId>12</ns1:adGroupId>"
      "<ns1:id>7</ns1:id><ns1:maxCpm>2000000</ns1:maxCpm><ns1:url>b.example</ns1:url>"
      "</ns1:changedCriteria>"
      // Without xsi:type the subclass members are skipped.
      "<ns1:changedCriteria><ns1:adGroupId>12</ns1:adGroupId><ns1:id>8</ns1:id>"
      "<ns1:text>lost</ns1:text><ns1:maxCpc>1</ns1:maxCpc></ns1:changedCriteria>"
      "<ns1:unknownElement><ns1:id>99</ns1:id></ns1:unknownElement>"
      "<ns1:changedCriteria xsi:type=\"ns1:Placement\"><ns1:id>9</ns1:id></ns1:changedCriteria>"
      "<ns1:deletedCriteria>3</ns1:deletedCriteria>";
  ASSERT_EQ(Read(content, &info), SOAP_OK);

  EXPECT_EQ(info.adGroupId, 12);
  EXPECT_TRUE(info.adGroupChanged);
  EXPECT_EQ(info.changedCreatives, nullptr);
  ASSERT_NE(info.deletedCriteria, nullptr);
  // The two entries stand apart in the XML yet end up in one list, in order of arrival. 5000000000
  // does not fit in 32 bits, so the check also covers the width of the ids.
  EXPECT_THAT(*info.deletedCriteria, ElementsAre(5000000000LL, 3));
  ASSERT_NE(info.changedCriteria, nullptr);
  // The four are the Keyword, the Website, the one without a type and the one typed Placement;
  // unknownElement adds no entry and its id 99 goes nowhere.
  ASSERT_EQ(info.changedCriteria->size(), 4u);

  // The list holds pointers to the base class, so the class the reader chose shows only through
  // dynamic_cast.
  auto* keyword = dynamic_cast<cs::ns1__Keyword*>((*info.changedCriteria)[0]);
  ASSERT_NE(keyword, nullptr);
  EXPECT_EQ(keyword->adGroupId, 12);
  EXPECT_EQ(*keyword->criterionType, "Keyword");
  EXPECT_EQ(*keyword->destinationUrl, "http://a.example/");
  EXPECT_EQ(*keyword->exemptionRequest, "why");
  EXPECT_EQ(keyword->id, 5000000001LL);
  EXPECT_EQ(*keyword->language, "de");
  // negative was sent as "false" and paused as "1": XML Schema allows both words and digits for a
  // boolean.
  EXPECT_FALSE(*keyword->negative);
  EXPECT_TRUE(*keyword->paused);
  EXPECT_EQ(*keyword->status, cs::ns1__CriterionStatus__OnHold);
  EXPECT_EQ(*keyword->maxCpc, 150000);
  EXPECT_EQ(*keyword->minCpc, 50000);
  EXPECT_EQ(*keyword->text, "münchen 北京");
  EXPECT_EQ(*keyword->type, cs::ns1__KeywordType__Phrase);

  auto* website = dynamic_cast<cs::ns1__Website*>((*info.changedCriteria)[1]);
  ASSERT_NE(website, nullptr);
  EXPECT_EQ(website->id, 7);
  EXPECT_EQ(*website->maxCpm, 2000000);
  EXPECT_EQ(*website->url, "b.example");
  EXPECT_EQ(website->criterionType, nullptr);

  // An absent type and an unknown one end the same way, as a plain Criterion that keeps the base
  // members. For entry 2 this means that text and maxCpc were dropped without an error.
  for (size_t i : {2u, 3u}) {
    const cs::ns1__Criterion* plain = (*info.changedCriteria)[i];
    EXPECT_EQ(dynamic_cast<const cs::ns1__Keyword*>(plain), nullptr) << i;
    EXPECT_EQ(dynamic_cast<const cs::ns1__Website*>(plain), nullptr) << i;
  }
  EXPECT_EQ((*info.changedCriteria)[2]->id, 8);
  EXPECT_EQ((*info.changedCriteria)[3]->id, 9);
}

TEST_F(CampaignCodecTest, ChangeReportTypesWriteTheirMembersInWireOrder) {
  cs::ns1__CampaignChangeInfo report;
  report.soap_default(soap_);
  report.campaignId = 4;
  report.campaignChanged = true;
  // Objects made this way belong to the context, so linking them into the report passes on no
  // ownership, and the report on the stack can go away without freeing them.
  auto* group = cs::soap_new_ns1__AdGroupChangeInfo(soap_);
  group->adGroupId = 5;
  auto* creative = cs::soap_new_ns1__Creative(soap_);
  creative->image = cs::soap_new_ns1__Image(soap_);
  auto* keyword = cs::soap_new_ns1__Keyword(soap_);
  keyword->text = cs::soap_new_std__string(soap_);
  keyword->type = cs::soap_new_ns1__KeywordType(soap_);
  // 3: within the two bits of the enumeration's range, without a literal.
  *keyword->type = static_cast<cs::ns1__KeywordType>(3);
  auto* website = cs::soap_new_ns1__Website(soap_);
  website->url = cs::soap_new_std__string(soap_);
  group->changedCreatives = cs::soap_new_std__vectorTemplateOfPointerTons1__Creative(soap_);
  group->changedCreatives->push_back(creative);
  group->changedCriteria = cs::soap_new_std__vectorTemplateOfPointerTons1__Criterion(soap_);
  // Both are stored as pointers to Criterion; the writer picks the members and the xsi:type by the
  // object's real class.
  group->changedCriteria->push_back(keyword);
  group->changedCriteria->push_back(website);
  group->deletedCriteria = cs::soap_new_std__vectorTemplateOfLONG64(soap_);
  // The LL matters, since shifting a 32-bit int by 40 is undefined. The result needs 41 bits and
  // so shows that the writer does not cut ids to 32.
  group->deletedCriteria->push_back(1LL << 40);
  report.changedAdGroups = cs::soap_new_std__vectorTemplateOfPointerTons1__AdGroupChangeInfo(soap_);
  report.changedAdGroups->push_back(group);

  const std::string xml = Write(report);
  // Names come in document order, nested elements after their parent. Required members appear
  // though never set, such as the creative's disapproved; null ones, such as the keyword's
  // criterionType, are absent. Subclass members follow the inherited ones: adGroupId and id, then
  // text and type.
  EXPECT_THAT(cs_test::Ns1Tags(xml), ElementsAreArray<std::string>({"x",
                                                                    "campaignId",
                                                                    "campaignChanged",
                                                                    "changedAdGroups",
                                                                    "adGroupId",
                                                                    "adGroupChanged",
                                                                    "changedCreatives",
                                                                    "adGroupId",
                                                                    "destinationUrl",
                                                                    "disapproved",
                                                                    "displayUrl",
                                                                    "id",
                                                                    "image",
                                                                    "name",
                                                                    "changedCriteria",
                                                                    "adGroupId",
                                                                    "id",
                                                                    "text",
                                                                    "type",
                                                                    "changedCriteria",
                                                                    "adGroupId",
                                                                    "id",
                                                                    "url",
                                                                    "deletedCriteria"}))
      << xml;
  EXPECT_NE(xml.find("<ns1:changedCriteria xsi:type=\"ns1:Keyword\">"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<ns1:changedCriteria xsi:type=\"ns1:Website\">"), std::string::npos) << xml;
  EXPECT_EQ(cs_test::ElementText(xml, "ns1:type"), "3");
  EXPECT_EQ(cs_test::ElementText(xml, "ns1:deletedCriteria"), "1099511627776");
  // The tag list above shows that the element exists; being a required member, it is written even
  // when its text is empty.
  EXPECT_EQ(cs_test::ElementText(xml, "ns1:destinationUrl"), "");
}

TEST_F(CampaignCodecTest, StatsAndFaultRecordsWriteTheirMembersInWireOrder) {
  cs::ns1__StatsRecord row;
  row.soap_default(soap_);
  row.averagePosition = 1.5;
  // All seven members are required, so each is written although only averagePosition was set.
  EXPECT_THAT(cs_test::Ns1Tags(Write(row)),
              ElementsAreArray<std::string>({"x", "averagePosition", "clicks", "conversionRate",
                                             "conversions", "cost", "id", "impressions"}));

  cs::ns1__ApiException exception;
  exception.soap_default(soap_);
  exception.message = cs::soap_new_std__string(soap_);
  exception.errors = cs::soap_new_std__vectorTemplateOfPointerTons1__ApiError(soap_);
  auto* error = cs::soap_new_ns1__ApiError(soap_);
  error->field = cs::soap_new_std__string(soap_);
  // This int comes from the context's own memory and is freed with it by soap_end, so it must not
  // be deleted.
  error->textIndex = static_cast<int*>(soap_malloc(soap_, sizeof(int)));
  *error->textIndex = 3;
  exception.errors->push_back(error);
  // code appears twice, first the exception's own and then the error's. trigger and textLength are
  // null and leave nothing.
  EXPECT_THAT(
      cs_test::Ns1Tags(Write(exception)),
      ElementsAreArray<std::string>({"x", "code", "internal", "message", "errors", "index", "field",
                                     "textIndex", "code", "isExemptable", "detail"}));
}

TEST_F(CampaignCodecTest, ScheduleReadsAndTheFirstOfTwoNamesWins) {
  cs::ns1__Campaign campaign;
  // status occurs twice, in the campaign and in its schedule, and each must land in its own
  // record, as Paused and as Enabled. The second name must be passed over without failing the
  // read.
  ASSERT_EQ(Read("<ns1:id>3</ns1:id><ns1:status>Paused</ns1:status>"
                 "<ns1:schedule><ns1:status>Enabled</ns1:status>"
                 "<ns1:intervals><ns1:day>Sunday</ns1:day><ns1:startHour>8</ns1:startHour>"
                 "<ns1:startMinute>15</ns1:startMinute><ns1:endHour>17</ns1:endHour>"
                 "<ns1:endMinute>45</ns1:endMinute><ns1:multiplier>1.5</ns1:multiplier>"
                 "</ns1:intervals></ns1:schedule>"
                 "<ns1:name>first</ns1:name><ns1:name>second</ns1:name>",
                 &campaign),
            SOAP_OK);
  EXPECT_EQ(campaign.id, 3);
  ASSERT_NE(campaign.status, nullptr);
  EXPECT_EQ(*campaign.status, cs::ns1__CampaignStatus__Paused);
  ASSERT_NE(campaign.name, nullptr);
  EXPECT_EQ(*campaign.name, "first");
  ASSERT_NE(campaign.schedule, nullptr);
  EXPECT_EQ(campaign.schedule->status, cs::ns1__AdScheduleStatus__Enabled);
  ASSERT_NE(campaign.schedule->intervals, nullptr);
  ASSERT_EQ(campaign.schedule->intervals->size(), 1u);
  const cs::ns1__SchedulingInterval& interval = *(*campaign.schedule->intervals)[0];
  EXPECT_EQ(interval.day, cs::ns1__DayOfWeek__Sunday);
  EXPECT_EQ(interval.startHour, 8);
  EXPECT_EQ(interval.startMinute, 15);
  EXPECT_EQ(interval.endHour, 17);
  EXPECT_EQ(interval.endMinute, 45);
  EXPECT_DOUBLE_EQ(interval.multiplier, 1.5);
}

TEST_F(CampaignCodecTest, TextsThatDoNotFitTheirTypeFailTheRead) {
  // The largest CampaignStatus number is 50, so the enumeration's range runs from 0 to 63: 7 is
  // accepted without having a name, while 99 is refused.
  const std::vector<std::pair<const char*, int>> cases = {
      {"<ns1:id>3</ns1:id><ns1:status>active</ns1:status>", SOAP_TYPE},
      {"<ns1:id>three</ns1:id>", SOAP_TYPE},
      {"<ns1:id>3</ns1:id><ns1:enableSeparateContentBids>yes</ns1:enableSeparateContentBids>",
       SOAP_TYPE},
      // A number inside the enumeration's range reads as itself; the runtime
      // refuses numbers beyond it and empty elements.
      {"<ns1:id>3</ns1:id><ns1:status>7</ns1:status>", SOAP_OK},
      {"<ns1:id>3</ns1:id><ns1:status>99</ns1:status>", SOAP_TYPE},
      {"<ns1:id>3</ns1:id><ns1:status/>", SOAP_EMPTY},
      {"<ns1:id>3</ns1:id><ns1:status></ns1:status>", SOAP_EMPTY},
  };
  for (const auto& [content, expected] : cases) {
    // A new record for each case keeps a status read earlier from satisfying a later check.
    cs::ns1__Campaign campaign;
    EXPECT_EQ(Read(content, &campaign), expected) << content;
    // Only the case with status 7 expects success; another successful case added to the list would
    // have to meet the check for 7 as well.
    if (expected == SOAP_OK) {
      ASSERT_NE(campaign.status, nullptr);
      EXPECT_EQ(static_cast<int>(*campaign.status), 7);
    }
    soap_->error = SOAP_OK;
  }
}

}  // namespace
