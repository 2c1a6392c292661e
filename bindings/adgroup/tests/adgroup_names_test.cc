// The ad group binding's types, members and operations under the names the
// rest of the program uses, and the status enumeration's text table.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "agsAdGroupProxy.h"
#include "agsH.h"

namespace {

using std::is_same_v;

// Members, with the type that marks them required (value), optional
// (pointer) or repeated (pointer to vector).
static_assert(is_same_v<decltype(ags::ns1__AdGroup::campaignId), int>);
static_assert(is_same_v<decltype(ags::ns1__AdGroup::id), int>);
// The three prices are pointers so that null can mean "not given", which a plain LONG64 could not
// tell from a price of 0.
static_assert(is_same_v<decltype(ags::ns1__AdGroup::maxContentCpc), LONG64*>);
static_assert(is_same_v<decltype(ags::ns1__AdGroup::maxCpc), LONG64*>);
static_assert(is_same_v<decltype(ags::ns1__AdGroup::maxCpm), LONG64*>);
static_assert(is_same_v<decltype(ags::ns1__AdGroup::name), std::string*>);
static_assert(is_same_v<decltype(ags::ns1__AdGroup::status), ags::ns1__AdGroupStatus*>);
// Outside the class, the bare name soap is the runtime's context type, although the member being
// checked has the same name.
static_assert(is_same_v<decltype(ags::ns1__AdGroup::soap), soap*>);

// Comparing with plain double shows that xsd__double is an alias and not a wrapper class, so
// callers can use the value directly.
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::averagePosition), double>);
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::clicks), LONG64>);
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::conversionRate), double>);
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::conversions), LONG64>);
// Cost is in micros, where a 32-bit int would end at 2,147,483,647, or about 2,147 currency units;
// LONG64 keeps larger totals intact.
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::cost), LONG64>);
// The statistics id is LONG64 while ns1__AdGroup::id is int, so code matching the two should widen
// the int rather than narrow this one.
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::id), LONG64>);
static_assert(is_same_v<decltype(ags::ns1__StatsRecord::impressions), LONG64>);

static_assert(is_same_v<decltype(ags::ns1__ApiException::code), int>);
static_assert(is_same_v<decltype(ags::ns1__ApiException::internal), bool>);
static_assert(is_same_v<decltype(ags::ns1__ApiException::message), std::string*>);
static_assert(is_same_v<decltype(ags::ns1__ApiException::trigger), std::string*>);
// Two levels of pointer: the list itself may be absent, and its elements are pointers to errors,
// not copies.
static_assert(
    is_same_v<decltype(ags::ns1__ApiException::errors), std::vector<ags::ns1__ApiError*>*>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::index), int>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::field), std::string*>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::textIndex), int*>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::textLength), int*>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::trigger), std::string*>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::code), int>);
static_assert(is_same_v<decltype(ags::ns1__ApiError::isExemptable), bool>);
// detail is held by value, unlike field and trigger, so it can be read without a null check.
static_assert(is_same_v<decltype(ags::ns1__ApiError::detail), std::string>);

// Dates stay text in the binding; callers supply and receive the string form.
static_assert(is_same_v<ags::xsd__date, std::string>);
static_assert(is_same_v<ags::_ns1__email, std::string>);
static_assert(is_same_v<ags::_ns1__password, std::string>);
static_assert(is_same_v<ags::_ns1__useragent, std::string>);
static_assert(is_same_v<ags::_ns1__token, std::string>);
static_assert(is_same_v<ags::_ns1__applicationToken, std::string>);
static_assert(is_same_v<ags::_ns1__developerToken, std::string>);
static_assert(is_same_v<ags::_ns1__clientEmail, std::string>);
static_assert(is_same_v<ags::_ns1__clientCustomerId, std::string>);
static_assert(is_same_v<ags::_ns1__requestId, std::string>);
// The numeric header elements are 64-bit, while the identifying ones above, including
// clientCustomerId, are strings.
static_assert(is_same_v<ags::_ns1__responseTime, LONG64>);
static_assert(is_same_v<ags::_ns1__operations, LONG64>);
static_assert(is_same_v<ags::_ns1__units, LONG64>);

// Requests and responses.
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupList::adgroupIDs), std::vector<int>*>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupListResponse::getAdGroupListReturn),
                        std::vector<ags::ns1__AdGroup*>*>);
// The capital ID is part of the check: renaming the member to campaignId, as getAdGroupStats
// spells it, would stop this line compiling.
static_assert(is_same_v<decltype(ags::_ns1__getAllAdGroups::campaignID), int>);
static_assert(is_same_v<decltype(ags::_ns1__getAllAdGroupsResponse::getAllAdGroupsReturn),
                        std::vector<ags::ns1__AdGroup*>*>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroup::adGroupId), int>);
static_assert(
    is_same_v<decltype(ags::_ns1__getAdGroupResponse::getAdGroupReturn), ags::ns1__AdGroup*>);
static_assert(is_same_v<decltype(ags::_ns1__addAdGroup::campaignID), int>);
static_assert(is_same_v<decltype(ags::_ns1__addAdGroup::newData), ags::ns1__AdGroup*>);
static_assert(
    is_same_v<decltype(ags::_ns1__addAdGroupResponse::addAdGroupReturn), ags::ns1__AdGroup*>);
static_assert(is_same_v<decltype(ags::_ns1__addAdGroupList::campaignID), int>);
static_assert(
    is_same_v<decltype(ags::_ns1__addAdGroupList::newData), std::vector<ags::ns1__AdGroup*>*>);
static_assert(is_same_v<decltype(ags::_ns1__addAdGroupListResponse::addAdGroupListReturn),
                        std::vector<ags::ns1__AdGroup*>*>);
static_assert(is_same_v<decltype(ags::_ns1__updateAdGroup::changedData), ags::ns1__AdGroup*>);
static_assert(is_same_v<decltype(ags::_ns1__updateAdGroupList::changedData),
                        std::vector<ags::ns1__AdGroup*>*>);
// The update responses carry no result member, so the context pointer is what there is to check;
// success is known from the call's status.
static_assert(is_same_v<decltype(ags::_ns1__updateAdGroupResponse::soap), soap*>);
static_assert(is_same_v<decltype(ags::_ns1__updateAdGroupListResponse::soap), soap*>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupStats::campaignId), int>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupStats::adGroupIds), std::vector<int>*>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupStats::startDay), ags::xsd__date>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupStats::endDay), ags::xsd__date>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupStats::inPST), bool>);
static_assert(is_same_v<decltype(ags::_ns1__getAdGroupStatsResponse::getAdGroupStatsReturn),
                        std::vector<ags::ns1__StatsRecord*>*>);

// Operation records hold the request pointer.
static_assert(is_same_v<decltype(ags::__ns1__getAdGroupList::ns1__getAdGroupList),
                        ags::_ns1__getAdGroupList*>);
static_assert(is_same_v<decltype(ags::__ns1__getAdGroupStats::ns1__getAdGroupStats),
                        ags::_ns1__getAdGroupStats*>);

// Proxy methods and call stubs.
template <typename Req, typename Resp>
using Method = int (ags::AdGroup::*)(Req*, Resp*);
template <typename Req, typename Resp>
using Stub = int (*)(soap*, const char*, const char*, Req*, Resp*);

// Each use compares the types of two addresses inside decltype, which is never evaluated, so a
// mismatch fails the build and no test has to run. The last static_assert brings its own
// semicolon, which is why the uses below have none.
#define RYX_CHECK_OPERATION(op)                                                 \
  static_assert(is_same_v<decltype(&ags::AdGroup::__ns1__##op),                 \
                          Method<ags::_ns1__##op, ags::_ns1__##op##Response>>); \
  static_assert(is_same_v<decltype(&ags::soap_call___ns1__##op),                \
                          Stub<ags::_ns1__##op, ags::_ns1__##op##Response>>);
RYX_CHECK_OPERATION(getAdGroupList)
RYX_CHECK_OPERATION(getAllAdGroups)
RYX_CHECK_OPERATION(getAdGroup)
RYX_CHECK_OPERATION(addAdGroup)
RYX_CHECK_OPERATION(addAdGroupList)
RYX_CHECK_OPERATION(updateAdGroup)
RYX_CHECK_OPERATION(updateAdGroupList)
RYX_CHECK_OPERATION(getAdGroupStats)
#undef RYX_CHECK_OPERATION

static_assert(std::has_virtual_destructor_v<ags::AdGroup>);

// Gives each status test a fresh context, so an error left by one conversion cannot reach another
// test.
class AdGroupNamesTest : public ::testing::Test {
 protected:
  // SOAP_C_UTFSTRING makes the runtime keep 8-bit strings as UTF-8.
  void SetUp() override { soap_ = soap_new1(SOAP_C_UTFSTRING); }
  void TearDown() override {
    // The order matters: soap_destroy deletes the managed C++ objects and soap_end the remaining
    // temporary data, both through the context, so soap_free has to come last.
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
  }
  soap* soap_ = nullptr;
};

// Runs each row in both directions, number to text and text back to number, so the writer and
// reader cannot drift apart.
TEST_F(AdGroupNamesTest, StatusTextTable) {
  const struct {
    int value;
    const char* text;
  } rows[] = {{0, "Enabled"}, {1, "Paused"}, {2, "Deleted"}};
  for (const auto& row : rows) {
    auto value = static_cast<ags::ns1__AdGroupStatus>(row.value);
    EXPECT_STREQ(ags::soap_ns1__AdGroupStatus2s(soap_, value), row.text);
    // Starting at Deleted means that the "Enabled" and "Paused" rows pass only if the converter
    // stores a value.
    ags::ns1__AdGroupStatus read = ags::ns1__AdGroupStatus__Deleted;
    // ASSERT stops at a failed read, because comparing the untouched start value would only add a
    // misleading second failure.
    ASSERT_EQ(ags::soap_s2ns1__AdGroupStatus(soap_, row.text, &read), SOAP_OK) << row.text;
    EXPECT_EQ(read, value);
  }
  // The rows above use bare numbers; these lines tie the same numbers to the enumerator names used
  // by callers.
  EXPECT_EQ(ags::ns1__AdGroupStatus__Enabled, 0);
  EXPECT_EQ(ags::ns1__AdGroupStatus__Paused, 1);
  EXPECT_EQ(ags::ns1__AdGroupStatus__Deleted, 2);
}

TEST_F(AdGroupNamesTest, StatusOutsideTheTable) {
  // A value without a row is written as its decimal number (3: within the
  // two bits of the enumeration's range).
  EXPECT_STREQ(ags::soap_ns1__AdGroupStatus2s(soap_, static_cast<ags::ns1__AdGroupStatus>(3)), "3");
  // Begins at Enabled (0), so finding Paused at the end shows that the text "1" was converted and
  // stored.
  ags::ns1__AdGroupStatus read = ags::ns1__AdGroupStatus__Enabled;
  // Texts compare exactly; a number inside the range is accepted.
  EXPECT_EQ(ags::soap_s2ns1__AdGroupStatus(soap_, "paused", &read), SOAP_TYPE);
  soap_->error = SOAP_OK;  // the conversion reports through the context
  EXPECT_EQ(ags::soap_s2ns1__AdGroupStatus(soap_, "1", &read), SOAP_OK);
  EXPECT_EQ(read, ags::ns1__AdGroupStatus__Paused);
}

TEST(AdGroupProxyTest, DefaultEndpointAndNamespaces) {
  ags::AdGroup proxy;
  ASSERT_NE(proxy.soap, nullptr);
  EXPECT_EQ(proxy.soap->namespaces, ags_namespaces);
  std::string endpoint = proxy.soap_endpoint_url;
  // rfind with position 0 can match only at the start, so this is a prefix test and the result 0
  // means the endpoint begins with https.
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_NE(endpoint.find("/api/brovant/v7/AdGroupService"), std::string::npos);
  std::string ns1;
  // The table has no length; a row with a null id ends it. Searching by id keeps the test
  // independent of where the ns1 row stands.
  for (const Namespace* n = ags_namespaces; n->id; ++n) {
    if (std::string(n->id) == "ns1") ns1 = n->ns;
  }
  // Checks the endpoint against the binding's own namespace, so no host name is needed here. If no
  // ns1 row was found, ns1 is still empty and the comparison fails, since the endpoint must start
  // with https.
  EXPECT_EQ(endpoint, ns1 + "/AdGroupService");
}

TEST(AdGroupProxyTest, NoContextAnswersEveryOperationWithoutSending) {
  ags::AdGroup proxy;
  // Kept aside so that the proxy can get its context back once the calls are done.
  soap* context = proxy.soap;
  proxy.soap = nullptr;
  ags::_ns1__getAllAdGroups request;
  ags::_ns1__getAllAdGroupsResponse response;
  // The request is left unfilled because the missing context should be answered before anything is
  // sent.
  EXPECT_EQ(proxy.__ns1__getAllAdGroups(&request, &response), SOAP_EOM);
  ags::_ns1__getAdGroupStats stats;
  ags::_ns1__getAdGroupStatsResponse stats_response;
  EXPECT_EQ(proxy.__ns1__getAdGroupStats(&stats, &stats_response), SOAP_EOM);
  // Restored before the proxy goes out of scope, so its destructor again has the context it was
  // created with.
  proxy.soap = context;
}

}  // namespace
