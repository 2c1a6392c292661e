// Compile-time check that the campaign binding has the names, member types
// and occurrences its callers use. Wire order is checked by the round trips.

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "csCampaignProxy.h"
#include "csH.h"

namespace {

// The macro takes the declared type of cs::Class::member through decltype, which needs no object,
// and compares it exactly: int against LONG64, or a value against a pointer, stops the build. It
// adds cs:: to the class but not to Type, so a generated type has to be passed as
// cs::ns1__GeoTarget*. A Type with a comma outside parentheses would split into two macro
// arguments. The semicolon comes from the place of use.
#define EXPECT_MEMBER(Class, member, Type) \
  static_assert(std::is_same_v<decltype(cs::Class::member), Type>, #Class "::" #member)

// The pointer is part of the alias: List<int> is std::vector<int>*, not a vector. A list member
// can therefore be null as well as empty, and code has to check it before reading.
template <typename T>
using List = std::vector<T>*;

// The campaign and its targeting.
EXPECT_MEMBER(ns1__Campaign, dailyBudget, LONG64*);
// A pointer to bool has three states: null for absent, or a value of true or false. A plain bool
// here would make an unset flag look like false.
EXPECT_MEMBER(ns1__Campaign, enableSeparateContentBids, bool*);
EXPECT_MEMBER(ns1__Campaign, endDay, cs::xsd__date*);
EXPECT_MEMBER(ns1__Campaign, geoTargeting, cs::ns1__GeoTarget*);
// The id is held by value, so it cannot be absent. A campaign that has no id yet still carries a
// number, and the service tests send 0 for it.
EXPECT_MEMBER(ns1__Campaign, id, int);
EXPECT_MEMBER(ns1__Campaign, languageTargeting, cs::ns1__LanguageTarget*);
EXPECT_MEMBER(ns1__Campaign, name, std::string*);
EXPECT_MEMBER(ns1__Campaign, networkTargeting, cs::ns1__NetworkTarget*);
EXPECT_MEMBER(ns1__Campaign, startDay, cs::xsd__date*);
EXPECT_MEMBER(ns1__Campaign, status, cs::ns1__CampaignStatus*);
EXPECT_MEMBER(ns1__Campaign, schedule, cs::ns1__AdSchedule*);
EXPECT_MEMBER(ns1__Campaign, soap, soap*);
EXPECT_MEMBER(ns1__GeoTarget, cities, List<std::string>);
EXPECT_MEMBER(ns1__GeoTarget, countries, List<std::string>);
EXPECT_MEMBER(ns1__GeoTarget, metros, List<std::string>);
EXPECT_MEMBER(ns1__GeoTarget, regions, List<std::string>);
EXPECT_MEMBER(ns1__LanguageTarget, languages, List<std::string>);
EXPECT_MEMBER(ns1__NetworkTarget, networkTypes, List<cs::ns1__NetworkType>);
// This status is a value while the campaign's own status is a pointer, so a schedule cannot leave
// its status out and a campaign can.
EXPECT_MEMBER(ns1__AdSchedule, status, cs::ns1__AdScheduleStatus);
// The vector holds pointers, unlike networkTypes above, which holds enum values. Whoever fills the
// list must keep the intervals alive until the call has written them.
EXPECT_MEMBER(ns1__AdSchedule, intervals, List<cs::ns1__SchedulingInterval*>);
EXPECT_MEMBER(ns1__SchedulingInterval, day, cs::ns1__DayOfWeek);
EXPECT_MEMBER(ns1__SchedulingInterval, startHour, int);
EXPECT_MEMBER(ns1__SchedulingInterval, startMinute, int);
EXPECT_MEMBER(ns1__SchedulingInterval, endHour, int);
EXPECT_MEMBER(ns1__SchedulingInterval, endMinute, int);
EXPECT_MEMBER(ns1__SchedulingInterval, multiplier, double);
// A date is plain text to the compiler. Nothing in the type checks its form, so "2011-02-01" and
// an empty string are both accepted here.
static_assert(std::is_same_v<cs::xsd__date, std::string>);

// Change history and statistics.
EXPECT_MEMBER(ns1__CampaignChangeInfo, campaignId, int);
EXPECT_MEMBER(ns1__CampaignChangeInfo, campaignChanged, bool);
EXPECT_MEMBER(ns1__CampaignChangeInfo, changedAdGroups, List<cs::ns1__AdGroupChangeInfo*>);
EXPECT_MEMBER(ns1__AdGroupChangeInfo, adGroupId, int);
EXPECT_MEMBER(ns1__AdGroupChangeInfo, adGroupChanged, bool);
EXPECT_MEMBER(ns1__AdGroupChangeInfo, changedCreatives, List<cs::ns1__Creative*>);
EXPECT_MEMBER(ns1__AdGroupChangeInfo, changedCriteria, List<cs::ns1__Criterion*>);
// Deleted criteria are listed by id and not as records. The ids need 64 bits: 4000000002, used in
// the service test, is above the int limit of 2147483647.
EXPECT_MEMBER(ns1__AdGroupChangeInfo, deletedCriteria, List<LONG64>);
EXPECT_MEMBER(ns1__StatsRecord, averagePosition, double);
EXPECT_MEMBER(ns1__StatsRecord, clicks, LONG64);
EXPECT_MEMBER(ns1__StatsRecord, conversionRate, double);
EXPECT_MEMBER(ns1__StatsRecord, conversions, LONG64);
EXPECT_MEMBER(ns1__StatsRecord, cost, LONG64);
// The id of a statistics row is LONG64 although ns1__Campaign::id is int, so copying a row id into
// a campaign id narrows it.
EXPECT_MEMBER(ns1__StatsRecord, id, LONG64);
EXPECT_MEMBER(ns1__StatsRecord, impressions, LONG64);

// Criteria and creatives of the change report.
static_assert(std::is_base_of_v<cs::ns1__Criterion, cs::ns1__Keyword>);
// Both kinds of criterion travel in one list of ns1__Criterion pointers, which works because they
// derive from it. This trait says nothing about virtual functions; the dynamic_cast in the service
// test is what needs the base to be polymorphic.
static_assert(std::is_base_of_v<cs::ns1__Criterion, cs::ns1__Website>);
EXPECT_MEMBER(ns1__Criterion, adGroupId, int);
EXPECT_MEMBER(ns1__Criterion, criterionType, std::string*);
EXPECT_MEMBER(ns1__Criterion, destinationUrl, std::string*);
EXPECT_MEMBER(ns1__Criterion, exemptionRequest, std::string*);
EXPECT_MEMBER(ns1__Criterion, id, LONG64);
EXPECT_MEMBER(ns1__Criterion, language, std::string*);
EXPECT_MEMBER(ns1__Criterion, negative, bool*);
EXPECT_MEMBER(ns1__Criterion, paused, bool*);
EXPECT_MEMBER(ns1__Criterion, status, cs::ns1__CriterionStatus*);
EXPECT_MEMBER(ns1__Keyword, maxCpc, LONG64*);
EXPECT_MEMBER(ns1__Keyword, minCpc, LONG64*);
EXPECT_MEMBER(ns1__Keyword, text, std::string*);
EXPECT_MEMBER(ns1__Keyword, type, cs::ns1__KeywordType*);
EXPECT_MEMBER(ns1__Website, maxCpm, LONG64*);
EXPECT_MEMBER(ns1__Website, url, std::string*);
EXPECT_MEMBER(ns1__Creative, adGroupId, int);
EXPECT_MEMBER(ns1__Creative, description1, std::string*);
EXPECT_MEMBER(ns1__Creative, description2, std::string*);
// The creative holds its destination URL by value, while ns1__Criterion holds a member of the same
// name by pointer. Code moved from one record to the other needs a different null check.
EXPECT_MEMBER(ns1__Creative, destinationUrl, std::string);
EXPECT_MEMBER(ns1__Creative, disapproved, bool);
EXPECT_MEMBER(ns1__Creative, displayUrl, std::string);
EXPECT_MEMBER(ns1__Creative, exemptionRequest, std::string*);
EXPECT_MEMBER(ns1__Creative, headline, std::string*);
EXPECT_MEMBER(ns1__Creative, id, int);
EXPECT_MEMBER(ns1__Creative, image, cs::ns1__Image*);
EXPECT_MEMBER(ns1__Creative, status, cs::ns1__AdStatus*);
EXPECT_MEMBER(ns1__Image, name, std::string);
EXPECT_MEMBER(ns1__Image, data, cs::xsd__base64Binary*);
EXPECT_MEMBER(ns1__Image, width, int*);
EXPECT_MEMBER(ns1__Image, height, int*);
EXPECT_MEMBER(ns1__Image, type, cs::ns1__ImageType*);
EXPECT_MEMBER(ns1__Image, mimeType, std::string*);
EXPECT_MEMBER(ns1__Image, imageUrl, std::string*);
EXPECT_MEMBER(ns1__Image, thumbnailUrl, std::string*);
EXPECT_MEMBER(xsd__base64Binary, __ptr, unsigned char*);
// The length is kept beside the pointer, so the data can contain zero bytes and must not be
// measured with strlen.
EXPECT_MEMBER(xsd__base64Binary, __size, int);

// Header element copies and fault detail copies.
static_assert(std::is_same_v<cs::_ns1__requestId, std::string>);
// These header types are aliases of std::string and not distinct types. The compiler will
// therefore accept an email where a password is meant, and the caller has to keep them apart.
static_assert(std::is_same_v<cs::_ns1__clientCustomerId, std::string>);
static_assert(std::is_same_v<cs::_ns1__clientEmail, std::string>);
static_assert(std::is_same_v<cs::_ns1__developerToken, std::string>);
static_assert(std::is_same_v<cs::_ns1__applicationToken, std::string>);
static_assert(std::is_same_v<cs::_ns1__token, std::string>);
static_assert(std::is_same_v<cs::_ns1__useragent, std::string>);
static_assert(std::is_same_v<cs::_ns1__password, std::string>);
static_assert(std::is_same_v<cs::_ns1__email, std::string>);
static_assert(std::is_same_v<cs::_ns1__responseTime, LONG64>);
static_assert(std::is_same_v<cs::_ns1__operations, LONG64>);
static_assert(std::is_same_v<cs::_ns1__units, LONG64>);
EXPECT_MEMBER(ns1__ApiException, code, int);
EXPECT_MEMBER(ns1__ApiException, internal, bool);
EXPECT_MEMBER(ns1__ApiException, message, std::string*);
EXPECT_MEMBER(ns1__ApiException, trigger, std::string*);
EXPECT_MEMBER(ns1__ApiException, errors, List<cs::ns1__ApiError*>);
EXPECT_MEMBER(ns1__ApiError, index, int);
EXPECT_MEMBER(ns1__ApiError, field, std::string*);
// With a pointer, an error without a text position can be told from one at position 0.
EXPECT_MEMBER(ns1__ApiError, textIndex, int*);
EXPECT_MEMBER(ns1__ApiError, textLength, int*);
EXPECT_MEMBER(ns1__ApiError, trigger, std::string*);
EXPECT_MEMBER(ns1__ApiError, code, int);
EXPECT_MEMBER(ns1__ApiError, isExemptable, bool);
EXPECT_MEMBER(ns1__ApiError, detail, std::string);

// Request and response records.
EXPECT_MEMBER(_ns1__getCampaign, id, int);
EXPECT_MEMBER(_ns1__getCampaignResponse, getCampaignReturn, cs::ns1__Campaign*);
EXPECT_MEMBER(_ns1__getCampaignList, ids, List<int>);
EXPECT_MEMBER(_ns1__getCampaignListResponse, getCampaignListReturn, List<cs::ns1__Campaign*>);
// The request has a member although the operation takes no argument. It goes out as an element:
// the service test expects "dummy" with the text 0.
EXPECT_MEMBER(_ns1__getAllBrovantCampaigns, dummy, int);
EXPECT_MEMBER(_ns1__getAllBrovantCampaignsResponse, getAllBrovantCampaignsReturn,
              List<cs::ns1__Campaign*>);
// The time is a time_t count of seconds and not text like xsd__date. The service test shows 0
// written as 1970-01-01T00:00:00Z.
EXPECT_MEMBER(_ns1__getAllChangedBrovantCampaigns, since, time_t);
EXPECT_MEMBER(_ns1__getAllChangedBrovantCampaignsResponse, getAllChangedBrovantCampaignsReturn,
              List<cs::ns1__CampaignChangeInfo*>);
EXPECT_MEMBER(_ns1__addCampaign, campaign, cs::ns1__Campaign*);
EXPECT_MEMBER(_ns1__addCampaignResponse, addCampaignReturn, cs::ns1__Campaign*);
EXPECT_MEMBER(_ns1__addCampaignList, campaigns, List<cs::ns1__Campaign*>);
EXPECT_MEMBER(_ns1__addCampaignListResponse, addCampaignListReturn, List<cs::ns1__Campaign*>);
EXPECT_MEMBER(_ns1__updateCampaign, campaign, cs::ns1__Campaign*);
EXPECT_MEMBER(_ns1__updateCampaignList, campaigns, List<cs::ns1__Campaign*>);
EXPECT_MEMBER(_ns1__getOptimizeAdServing, campaignId, int);
EXPECT_MEMBER(_ns1__getOptimizeAdServingResponse, getOptimizeAdServingReturn, bool);
EXPECT_MEMBER(_ns1__setOptimizeAdServing, campaignId, int);
EXPECT_MEMBER(_ns1__setOptimizeAdServing, enable, bool);
EXPECT_MEMBER(_ns1__getCampaignStats, campaignIds, List<int>);
EXPECT_MEMBER(_ns1__getCampaignStats, startDay, cs::xsd__date);
EXPECT_MEMBER(_ns1__getCampaignStats, endDay, cs::xsd__date);
EXPECT_MEMBER(_ns1__getCampaignStats, inPST, bool);
EXPECT_MEMBER(_ns1__getCampaignStatsResponse, getCampaignStatsReturn, List<cs::ns1__StatsRecord*>);
// For the answers without a result, the check asks just for a class of that name. is_class_v is
// also true for a class that is declared but not defined.
static_assert(std::is_class_v<cs::_ns1__updateCampaignResponse>);
static_assert(std::is_class_v<cs::_ns1__updateCampaignListResponse>);
static_assert(std::is_class_v<cs::_ns1__setOptimizeAdServingResponse>);

// Each operation: its wrapper record, pointer types, stub and proxy method.
#define EXPECT_OPERATION(op)                                                                    \
  EXPECT_MEMBER(__ns1__##op, ns1__##op, cs::_ns1__##op*);                                       \
  static_assert(                                                                                \
      std::is_same_v<decltype(&cs::soap_in_PointerTo_ns1__##op),                                \
                     cs::_ns1__##op** (*)(soap*, const char*, cs::_ns1__##op**, const char*)>); \
  static_assert(                                                                                \
      std::is_same_v<decltype(&cs::soap_in_PointerTo_ns1__##op##Response),                      \
                     cs::_ns1__##op##Response** (*)(soap*, const char*,                         \
                                                    cs::_ns1__##op##Response**, const char*)>); \
  static_assert(std::is_same_v<decltype(&cs::soap_call___ns1__##op),                            \
                               int (*)(soap*, const char*, const char*, cs::_ns1__##op*,        \
                                       cs::_ns1__##op##Response*)>);                            \
  static_assert(std::is_same_v<decltype(&cs::Campaign::__ns1__##op),                            \
                               int (cs::Campaign::*)(cs::_ns1__##op*, cs::_ns1__##op##Response*)>)

// With op as getCampaign, the five assertions cover the wrapper's pointer member, the pointer
// readers of request and response, the stub and the proxy method. Taking an address inside
// decltype needs a single candidate, so an added overload of one of these functions fails the
// build even when the old signature remains.
EXPECT_OPERATION(getCampaign);
EXPECT_OPERATION(getCampaignList);
EXPECT_OPERATION(getAllBrovantCampaigns);
EXPECT_OPERATION(getAllChangedBrovantCampaigns);
EXPECT_OPERATION(addCampaign);
EXPECT_OPERATION(addCampaignList);
EXPECT_OPERATION(updateCampaign);
EXPECT_OPERATION(updateCampaignList);
EXPECT_OPERATION(getOptimizeAdServing);
EXPECT_OPERATION(setOptimizeAdServing);
EXPECT_OPERATION(getCampaignStats);

// A proxy class derived from this one can be deleted through a cs::Campaign pointer; without a
// virtual destructor that would be undefined behaviour.
static_assert(std::has_virtual_destructor_v<cs::Campaign>);
EXPECT_MEMBER(Campaign, soap, soap*);

// The free functions of a type join the verb and the generated type name.
static_assert(
    std::is_same_v<decltype(&cs::soap_in_ns1__Campaign),
                   cs::ns1__Campaign* (*)(soap*, const char*, cs::ns1__Campaign*, const char*)>);
// The name is "PointerTo" followed by the type name, here ns1__Campaign. The operation records
// above start with an underscore themselves, which gives PointerTo_ns1__ there and PointerTons1__
// here.
static_assert(
    std::is_same_v<decltype(&cs::soap_in_PointerTons1__Campaign),
                   cs::ns1__Campaign** (*)(soap*, const char*, cs::ns1__Campaign**, const char*)>);
static_assert(std::is_same_v<decltype(&cs::soap_in_std__vectorTemplateOfPointerTons1__Campaign),
                             std::vector<cs::ns1__Campaign*>* (*)(soap*, const char*,
                                                                  std::vector<cs::ns1__Campaign*>*,
                                                                  const char*)>);
// The two enum conversions report differently: text to enum returns a status and writes through
// the pointer, while enum to text returns the string itself.
static_assert(std::is_same_v<decltype(&cs::soap_s2ns1__CampaignStatus),
                             int (*)(soap*, const char*, cs::ns1__CampaignStatus*)>);
static_assert(std::is_same_v<decltype(&cs::soap_ns1__CampaignStatus2s),
                             const char* (*)(soap*, cs::ns1__CampaignStatus)>);

TEST(CampaignNamesTest, DefaultEndpointIsTheCampaignServicePath) {
  cs::Campaign proxy;
  // ASSERT_NE ends the test on null, since the next line dereferences the context.
  ASSERT_NE(proxy.soap, nullptr);
  EXPECT_EQ(proxy.soap->namespaces, cs_namespaces);
  const std::string endpoint = proxy.soap_endpoint_url;
  // rfind with start position 0 can match just at the beginning, so this is a prefix test. With
  // the suffix test below it fixes scheme and path and leaves the host open.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u) << endpoint;
  const std::string path = "/api/brovant/v7/CampaignService";
  // Without this guard a shorter endpoint would make the unsigned subtraction below wrap round,
  // and substr would throw.
  ASSERT_GE(endpoint.size(), path.size());
  EXPECT_EQ(endpoint.substr(endpoint.size() - path.size()), path);
}

// With a null context there is nowhere to store an error, so the return value is the one place
// where the caller can see it. No service is started for this test.
TEST(CampaignNamesTest, ProxyWithoutContextAnswersOutOfMemoryAndSendsNothing) {
  cs::Campaign proxy;
  soap* context = proxy.soap;
  proxy.soap = nullptr;
  cs::_ns1__getAllBrovantCampaigns request;
  cs::_ns1__getAllBrovantCampaignsResponse response;
  EXPECT_EQ(proxy.__ns1__getAllBrovantCampaigns(&request, &response), SOAP_EOM);
  EXPECT_EQ(response.getAllBrovantCampaignsReturn, nullptr);
  // The proxy gets its context back before its destructor runs. The checks above are EXPECT and
  // not ASSERT, so a failure cannot return early and skip this line.
  proxy.soap = context;
}

}  // namespace
