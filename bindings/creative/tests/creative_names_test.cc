// The creative binding's types, members and operations under the names the
// rest of the program uses, and its enumerations' text tables.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "crsCreativeProxy.h"
#include "crsH.h"

namespace {

using std::is_same_v;

// Each check compares the declared type exactly: turning an int into LONG64, or a value into a
// pointer, stops the build here instead of altering callers. In this record a pointer member can
// be null, which stands for an element that is absent, while a value member has something to write
// even if the caller sets nothing. Naming a member without an object is allowed because decltype
// does not evaluate it.
static_assert(is_same_v<decltype(crs::ns1__Creative::adGroupId), int>);
static_assert(is_same_v<decltype(crs::ns1__Creative::description1), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Creative::description2), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Creative::destinationUrl), std::string>);
static_assert(is_same_v<decltype(crs::ns1__Creative::disapproved), bool>);
static_assert(is_same_v<decltype(crs::ns1__Creative::displayUrl), std::string>);
static_assert(is_same_v<decltype(crs::ns1__Creative::exemptionRequest), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Creative::headline), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Creative::id), int>);
static_assert(is_same_v<decltype(crs::ns1__Creative::image), crs::ns1__Image*>);
static_assert(is_same_v<decltype(crs::ns1__Creative::status), crs::ns1__AdStatus*>);
static_assert(is_same_v<decltype(crs::ns1__Creative::soap), soap*>);

// Width and height are pointers so that an absent size differs from a size of 0. The name is a
// plain string, so an image that arrives without one reads as an empty name, not as null.
static_assert(is_same_v<decltype(crs::ns1__Image::data), crs::xsd__base64Binary*>);
static_assert(is_same_v<decltype(crs::ns1__Image::height), int*>);
static_assert(is_same_v<decltype(crs::ns1__Image::imageUrl), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Image::mimeType), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Image::name), std::string>);
static_assert(is_same_v<decltype(crs::ns1__Image::thumbnailUrl), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__Image::type), crs::ns1__ImageType*>);
static_assert(is_same_v<decltype(crs::ns1__Image::width), int*>);
// The pointer and the size belong together: the bytes are raw data that may contain zeros, so the
// length must come from __size and not from a terminator. The wire test's "AAEC" gives __size 3
// and the bytes 0, 1, 2.
static_assert(is_same_v<decltype(crs::xsd__base64Binary::__ptr), unsigned char*>);
static_assert(is_same_v<decltype(crs::xsd__base64Binary::__size), int>);
static_assert(is_same_v<decltype(crs::xsd__base64Binary::id), char*>);
static_assert(is_same_v<decltype(crs::xsd__base64Binary::type), char*>);
static_assert(is_same_v<decltype(crs::xsd__base64Binary::options), char*>);

using Texts = std::vector<std::string>*;
// A list is held through a pointer, so null (no list) is a separate state from an empty vector.
// Code that reads one of these must test the pointer before it asks for the size.
static_assert(is_same_v<decltype(crs::ns1__LanguageTarget::languages), Texts>);
static_assert(is_same_v<decltype(crs::ns1__GeoTarget::cities), Texts>);
static_assert(is_same_v<decltype(crs::ns1__GeoTarget::countries), Texts>);
static_assert(is_same_v<decltype(crs::ns1__GeoTarget::metros), Texts>);
static_assert(is_same_v<decltype(crs::ns1__GeoTarget::regions), Texts>);

// The counters, the cost and the id are 64-bit, while the averages and rates are doubles. The id
// here is LONG64 although ns1__Creative::id is int, so copying a row's id into a creative's
// narrows it.
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::averagePosition), double>);
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::clicks), LONG64>);
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::conversionRate), double>);
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::conversions), LONG64>);
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::cost), LONG64>);
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::id), LONG64>);
static_assert(is_same_v<decltype(crs::ns1__StatsRecord::impressions), LONG64>);

// The text position and length are pointers, which lets a finding without a position differ from
// one at offset 0. The index is a plain int and reads 0 for the first entry of a checked batch.
static_assert(is_same_v<decltype(crs::ns1__ApiError::index), int>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::field), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::textIndex), int*>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::textLength), int*>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::trigger), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::code), int>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::isExemptable), bool>);
static_assert(is_same_v<decltype(crs::ns1__ApiError::detail), std::string>);
static_assert(is_same_v<decltype(crs::ns1__ApiException::code), int>);
static_assert(is_same_v<decltype(crs::ns1__ApiException::internal), bool>);
static_assert(is_same_v<decltype(crs::ns1__ApiException::message), std::string*>);
static_assert(is_same_v<decltype(crs::ns1__ApiException::trigger), std::string*>);
// The errors are reached through two levels of pointer, the list and then its entries, and each
// level needs its own null check.
static_assert(
    is_same_v<decltype(crs::ns1__ApiException::errors), std::vector<crs::ns1__ApiError*>*>);

// These names are aliases and not distinct types, so the compiler accepts a password where a token
// is meant, or any text where a date is meant. Dates therefore travel as text such as
// "2024-03-01", and the caller is responsible for the format.
static_assert(is_same_v<crs::xsd__date, std::string>);
static_assert(is_same_v<crs::_ns1__requestId, std::string>);
static_assert(is_same_v<crs::_ns1__clientCustomerId, std::string>);
static_assert(is_same_v<crs::_ns1__clientEmail, std::string>);
static_assert(is_same_v<crs::_ns1__developerToken, std::string>);
static_assert(is_same_v<crs::_ns1__applicationToken, std::string>);
static_assert(is_same_v<crs::_ns1__token, std::string>);
static_assert(is_same_v<crs::_ns1__useragent, std::string>);
static_assert(is_same_v<crs::_ns1__password, std::string>);
static_assert(is_same_v<crs::_ns1__email, std::string>);
// The response figures use the 64-bit type, unlike the text aliases above; reading them into an
// int would narrow them.
static_assert(is_same_v<crs::_ns1__responseTime, LONG64>);
static_assert(is_same_v<crs::_ns1__operations, LONG64>);
static_assert(is_same_v<crs::_ns1__units, LONG64>);

using Creatives = std::vector<crs::ns1__Creative*>*;
using Findings = std::vector<crs::ns1__ApiError*>*;
// The operations follow one pattern: a request struct named after the operation, and a response
// struct whose result member is the operation name plus "Return". The list forms take a vector of
// ad group ids where the single forms take one int.
static_assert(is_same_v<decltype(crs::_ns1__getAllCreatives::adGroupId), int>);
static_assert(
    is_same_v<decltype(crs::_ns1__getAllCreativesResponse::getAllCreativesReturn), Creatives>);
static_assert(is_same_v<decltype(crs::_ns1__getAllCreativesList::adGroupIds), std::vector<int>*>);
static_assert(is_same_v<decltype(crs::_ns1__getAllCreativesListResponse::getAllCreativesListReturn),
                        Creatives>);
static_assert(is_same_v<decltype(crs::_ns1__getActiveCreatives::adGroupId), int>);
static_assert(is_same_v<decltype(crs::_ns1__getActiveCreativesResponse::getActiveCreativesReturn),
                        Creatives>);
static_assert(
    is_same_v<decltype(crs::_ns1__getActiveCreativesList::adGroupIds), std::vector<int>*>);
static_assert(
    is_same_v<decltype(crs::_ns1__getActiveCreativesListResponse::getActiveCreativesListReturn),
              Creatives>);
// Fetching a single creative takes both ids, and the result is one pointer instead of a list, so a
// caller tests that pointer and not a size.
static_assert(is_same_v<decltype(crs::_ns1__getCreative::adGroupId), int>);
static_assert(is_same_v<decltype(crs::_ns1__getCreative::creativeId), int>);
static_assert(
    is_same_v<decltype(crs::_ns1__getCreativeResponse::getCreativeReturn), crs::ns1__Creative*>);
static_assert(is_same_v<decltype(crs::_ns1__addCreative::creative), crs::ns1__Creative*>);
static_assert(
    is_same_v<decltype(crs::_ns1__addCreativeResponse::addCreativeReturn), crs::ns1__Creative*>);
static_assert(is_same_v<decltype(crs::_ns1__addCreativeList::creatives), Creatives>);
static_assert(
    is_same_v<decltype(crs::_ns1__addCreativeListResponse::addCreativeListReturn), Creatives>);
// The two days are strings and inPST is a plain bool, so these members have no absent state: a
// request that leaves inPST alone still sends false.
static_assert(is_same_v<decltype(crs::_ns1__getCreativeStats::adGroupId), int>);
static_assert(is_same_v<decltype(crs::_ns1__getCreativeStats::creativeIds), std::vector<int>*>);
static_assert(is_same_v<decltype(crs::_ns1__getCreativeStats::startDay), crs::xsd__date>);
static_assert(is_same_v<decltype(crs::_ns1__getCreativeStats::endDay), crs::xsd__date>);
static_assert(is_same_v<decltype(crs::_ns1__getCreativeStats::inPST), bool>);
static_assert(is_same_v<decltype(crs::_ns1__getCreativeStatsResponse::getCreativeStatsReturn),
                        std::vector<crs::ns1__StatsRecord*>*>);
// The member is singular although it holds a list. Its name is also the element name on the wire,
// where it repeats once per entry, so renaming it to match addCreativeList would go with a
// different message.
static_assert(is_same_v<decltype(crs::_ns1__updateCreatives::creative), Creatives>);
// The context pointer is the one member of this response checked here. The wire test likewise
// confirms an update by looking at the service's stored data and not at the response.
static_assert(is_same_v<decltype(crs::_ns1__updateCreativesResponse::soap), soap*>);
static_assert(is_same_v<decltype(crs::_ns1__checkCreative::creative), crs::ns1__Creative*>);
static_assert(
    is_same_v<decltype(crs::_ns1__checkCreative::languageTarget), crs::ns1__LanguageTarget*>);
static_assert(is_same_v<decltype(crs::_ns1__checkCreative::geoTarget), crs::ns1__GeoTarget*>);
static_assert(is_same_v<decltype(crs::_ns1__checkCreativeResponse::checkCreativeReturn), Findings>);
static_assert(is_same_v<decltype(crs::_ns1__checkCreativeList::creatives), Creatives>);
static_assert(
    is_same_v<decltype(crs::_ns1__checkCreativeList::languageTarget), crs::ns1__LanguageTarget*>);
static_assert(is_same_v<decltype(crs::_ns1__checkCreativeList::geoTarget), crs::ns1__GeoTarget*>);
static_assert(
    is_same_v<decltype(crs::_ns1__checkCreativeListResponse::checkCreativeListReturn), Findings>);
// The two type names differ by one leading underscore: the one with two wraps a pointer to the
// request struct, the one with a single underscore is the request itself.
static_assert(is_same_v<decltype(crs::__ns1__getAllCreativesList::ns1__getAllCreativesList),
                        crs::_ns1__getAllCreativesList*>);

// Taking the address of a member inside decltype works only while the name has a single overload,
// so adding an overload of an operation to the proxy breaks the checks below.
template <typename Req, typename Resp>
using Method = int (crs::Creative::*)(Req*, Resp*);
// The free function takes the context explicitly, then the endpoint and the SOAP action as C
// strings, then the same request and response pair as the proxy method.
template <typename Req, typename Resp>
using Stub = int (*)(soap*, const char*, const char*, Req*, Resp*);

// Pastes the operation name into four identifiers. For getCreative these are the method
// __ns1__getCreative, the function soap_call___ns1__getCreative and the structs _ns1__getCreative
// and _ns1__getCreativeResponse. The expansion ends with its own semicolon, which is why the uses
// below have none.
#define RYX_CHECK_OPERATION(op)                                                 \
  static_assert(is_same_v<decltype(&crs::Creative::__ns1__##op),                \
                          Method<crs::_ns1__##op, crs::_ns1__##op##Response>>); \
  static_assert(is_same_v<decltype(&crs::soap_call___ns1__##op),                \
                          Stub<crs::_ns1__##op, crs::_ns1__##op##Response>>);
RYX_CHECK_OPERATION(getAllCreatives)
RYX_CHECK_OPERATION(getAllCreativesList)
RYX_CHECK_OPERATION(getActiveCreatives)
RYX_CHECK_OPERATION(getActiveCreativesList)
RYX_CHECK_OPERATION(getCreative)
RYX_CHECK_OPERATION(addCreative)
RYX_CHECK_OPERATION(addCreativeList)
RYX_CHECK_OPERATION(getCreativeStats)
RYX_CHECK_OPERATION(updateCreatives)
RYX_CHECK_OPERATION(checkCreative)
RYX_CHECK_OPERATION(checkCreativeList)
#undef RYX_CHECK_OPERATION

class CreativeNamesTest : public ::testing::Test {
 protected:
  // A new context for each test keeps an error set by one from reaching the next. The flag makes
  // the context keep strings as UTF-8.
  void SetUp() override { soap_ = soap_new1(SOAP_C_UTFSTRING); }
  // The order matters: soap_destroy deletes the managed C++ objects, soap_end releases the
  // remaining managed data, and both need the context that soap_free then releases.
  void TearDown() override {
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
  }
  soap* soap_ = nullptr;
};

// Converts each value to text and back. The position in each array is the numeric value expected
// of the enumerator, so reordering either the enumeration or the array fails the test.
TEST_F(CreativeNamesTest, EnumerationTables) {
  const char* statuses[] = {"Enabled", "Disabled", "Paused"};
  const char* image_types[] = {"image", "dynamicImage", "flash"};
  for (int i = 0; i < 3; ++i) {
    auto status = static_cast<crs::ns1__AdStatus>(i);
    EXPECT_STREQ(crs::soap_ns1__AdStatus2s(soap_, status), statuses[i]);
    crs::ns1__AdStatus read_status = crs::ns1__AdStatus__Enabled;
    // Clears the error kept in the context, so that the result of this conversion cannot depend on
    // an earlier one.
    soap_->error = SOAP_OK;
    ASSERT_EQ(crs::soap_s2ns1__AdStatus(soap_, statuses[i], &read_status), SOAP_OK);
    EXPECT_EQ(read_status, status);

    auto image_type = static_cast<crs::ns1__ImageType>(i);
    EXPECT_STREQ(crs::soap_ns1__ImageType2s(soap_, image_type), image_types[i]);
    crs::ns1__ImageType read_type = crs::ns1__ImageType__image;
    soap_->error = SOAP_OK;
    ASSERT_EQ(crs::soap_s2ns1__ImageType(soap_, image_types[i], &read_type), SOAP_OK);
    EXPECT_EQ(read_type, image_type);
  }
  // Fixes the last number of each enumeration directly, by enumerator name, where the loop reaches
  // it through a cast.
  EXPECT_EQ(crs::ns1__AdStatus__Paused, 2);
  EXPECT_EQ(crs::ns1__ImageType__flash, 2);
}

TEST_F(CreativeNamesTest, ValuesOutsideTheTables) {
  // 3: within the two bits of the enumeration's range, without a literal.
  EXPECT_STREQ(crs::soap_ns1__AdStatus2s(soap_, static_cast<crs::ns1__AdStatus>(3)), "3");
  crs::ns1__AdStatus status = crs::ns1__AdStatus__Enabled;
  // Literals are matched with their case: "paused" is not "Paused", and since it is not a number
  // either, the reader reports a type error.
  EXPECT_EQ(crs::soap_s2ns1__AdStatus(soap_, "paused", &status), SOAP_TYPE);
  soap_->error = SOAP_OK;
  // Digits are accepted in place of a literal, so "2" reads as Paused. Together with the "3"
  // above, this shows that numbers serve as the fallback in both directions.
  EXPECT_EQ(crs::soap_s2ns1__AdStatus(soap_, "2", &status), SOAP_OK);
  EXPECT_EQ(status, crs::ns1__AdStatus__Paused);
}

TEST(CreativeProxyTest, DefaultEndpointAndNamespaces) {
  crs::Creative proxy;
  ASSERT_NE(proxy.soap, nullptr);
  EXPECT_EQ(proxy.soap->namespaces, crs_namespaces);
  std::string ns1;
  // The table ends at the entry whose id is null. If no entry were named "ns1" the string would
  // stay empty and the prefix check below would fail.
  for (const Namespace* n = crs_namespaces; n->id; ++n) {
    if (std::string(n->id) == "ns1") ns1 = n->ns;
  }
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(ns1.rfind("https://", 0), 0u);
  // The expected endpoint is built from the namespace table, which ties the two together: changing
  // the namespace without the proxy's default address fails here.
  EXPECT_EQ(std::string(proxy.soap_endpoint_url), ns1 + "/CreativeService");
}

TEST(CreativeProxyTest, NoContextAnswersWithoutSending) {
  crs::Creative proxy;
  soap* context = proxy.soap;
  // Takes the context away to reach the proxy's out-of-memory answer. The pointer is kept aside
  // and put back at the end, so that the proxy is destroyed with the context it was created with.
  proxy.soap = nullptr;
  crs::_ns1__updateCreatives request;
  crs::_ns1__updateCreativesResponse response;
  EXPECT_EQ(proxy.__ns1__updateCreatives(&request, &response), SOAP_EOM);
  proxy.soap = context;
}

}  // namespace
