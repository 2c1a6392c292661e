// The criterion binding's types, members and operations under the names the
// rest of the program uses, and its enumerations' text tables.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "critsCriterionProxy.h"
#include "critsH.h"

namespace {

using std::is_same_v;

// These assertions are settled while the file compiles, so a mismatch stops the build before a
// test runs. The response lists hold pointers to ns1__Criterion, and keywords and websites can
// share such a list only because both derive from it.
static_assert(std::is_base_of_v<crits::ns1__Criterion, crits::ns1__Keyword>);
static_assert(std::is_base_of_v<crits::ns1__Criterion, crits::ns1__Website>);

// decltype names the declared type of a member without needing an object, and is_same_v allows no
// conversion. A required member turned optional, or a LONG64 narrowed to int, fails here even
// where calling code would still compile.
static_assert(is_same_v<decltype(crits::ns1__Criterion::adGroupId), int>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::criterionType), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::destinationUrl), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::exemptionRequest), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::id), LONG64>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::language), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::negative), bool*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::paused), bool*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::status), crits::ns1__CriterionStatus*>);
static_assert(is_same_v<decltype(crits::ns1__Criterion::soap), soap*>);
static_assert(is_same_v<decltype(crits::ns1__Keyword::maxCpc), LONG64*>);
static_assert(is_same_v<decltype(crits::ns1__Keyword::minCpc), LONG64*>);
static_assert(is_same_v<decltype(crits::ns1__Keyword::text), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__Keyword::type), crits::ns1__KeywordType*>);
static_assert(is_same_v<decltype(crits::ns1__Website::maxCpm), LONG64*>);
static_assert(is_same_v<decltype(crits::ns1__Website::url), std::string*>);

using Texts = std::vector<std::string>*;
// The four geo lists and the language list share one type, so code that copies a campaign's
// targeting can treat them alike.
static_assert(is_same_v<decltype(crits::ns1__LanguageTarget::languages), Texts>);
static_assert(is_same_v<decltype(crits::ns1__GeoTarget::cities), Texts>);
static_assert(is_same_v<decltype(crits::ns1__GeoTarget::countries), Texts>);
static_assert(is_same_v<decltype(crits::ns1__GeoTarget::metros), Texts>);
static_assert(is_same_v<decltype(crits::ns1__GeoTarget::regions), Texts>);

// The rates are declared as xsd__double in the interface. Comparing them with plain double pins
// that typedef to the built-in type, so callers need no conversion.
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::averagePosition), double>);
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::clicks), LONG64>);
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::conversionRate), double>);
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::conversions), LONG64>);
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::cost), LONG64>);
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::id), LONG64>);
static_assert(is_same_v<decltype(crits::ns1__StatsRecord::impressions), LONG64>);

static_assert(is_same_v<decltype(crits::ns1__ApiError::index), int>);
static_assert(is_same_v<decltype(crits::ns1__ApiError::field), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__ApiError::textIndex), int*>);
static_assert(is_same_v<decltype(crits::ns1__ApiError::textLength), int*>);
static_assert(is_same_v<decltype(crits::ns1__ApiError::trigger), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__ApiError::code), int>);
static_assert(is_same_v<decltype(crits::ns1__ApiError::isExemptable), bool>);
// detail is held by value because it is required, while field and trigger are pointers that may be
// null and need a check before use.
static_assert(is_same_v<decltype(crits::ns1__ApiError::detail), std::string>);
static_assert(is_same_v<decltype(crits::ns1__ApiException::code), int>);
static_assert(is_same_v<decltype(crits::ns1__ApiException::internal), bool>);
static_assert(is_same_v<decltype(crits::ns1__ApiException::message), std::string*>);
static_assert(is_same_v<decltype(crits::ns1__ApiException::trigger), std::string*>);
static_assert(
    is_same_v<decltype(crits::ns1__ApiException::errors), std::vector<crits::ns1__ApiError*>*>);

// is_same_v looks through typedefs, so these lines check the type behind each alias and not its
// name.
static_assert(is_same_v<crits::xsd__date, std::string>);
static_assert(is_same_v<crits::_ns1__requestId, std::string>);
static_assert(is_same_v<crits::_ns1__clientCustomerId, std::string>);
static_assert(is_same_v<crits::_ns1__clientEmail, std::string>);
static_assert(is_same_v<crits::_ns1__developerToken, std::string>);
static_assert(is_same_v<crits::_ns1__applicationToken, std::string>);
static_assert(is_same_v<crits::_ns1__token, std::string>);
static_assert(is_same_v<crits::_ns1__useragent, std::string>);
static_assert(is_same_v<crits::_ns1__password, std::string>);
static_assert(is_same_v<crits::_ns1__email, std::string>);
static_assert(is_same_v<crits::_ns1__responseTime, LONG64>);
static_assert(is_same_v<crits::_ns1__operations, LONG64>);
static_assert(is_same_v<crits::_ns1__units, LONG64>);

using Criteria = std::vector<crits::ns1__Criterion*>*;
using Ids = std::vector<LONG64>*;
// From here each request is checked next to its response. The aliases Criteria and Ids stand for
// the pointer to the vector, so a list that lost its outer pointer would fail too.
static_assert(is_same_v<decltype(crits::_ns1__getAllCriteria::adGroupId), int>);
static_assert(
    is_same_v<decltype(crits::_ns1__getAllCriteriaResponse::getAllCriteriaReturn), Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__getAllChangedCriteria::adGroupId), int>);
static_assert(is_same_v<decltype(crits::_ns1__getAllChangedCriteria::since), time_t>);
static_assert(
    is_same_v<decltype(crits::_ns1__getAllChangedCriteriaResponse::getAllChangedCriteriaReturn),
              Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__getAllDeletedCriteria::adGroupId), int>);
static_assert(is_same_v<decltype(crits::_ns1__getAllDeletedCriteria::since), time_t>);
static_assert(
    is_same_v<decltype(crits::_ns1__getAllDeletedCriteriaResponse::getAllDeletedCriteriaReturn),
              Ids>);
static_assert(is_same_v<decltype(crits::_ns1__getAllCriteriaList::adGroupIds), std::vector<int>*>);
static_assert(is_same_v<decltype(crits::_ns1__getAllCriteriaListResponse::getAllCriteriaListReturn),
                        Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__getCriteria::adGroupId), int>);
static_assert(is_same_v<decltype(crits::_ns1__getCriteria::criterionIds), Ids>);
static_assert(is_same_v<decltype(crits::_ns1__getCriteriaResponse::getCriteriaReturn), Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__updateCriteria::Criteria), Criteria>);
// This response carries no data, so its context pointer is the one member that can be named to
// show that the class exists. The same holds for the remove and setCampaignNegativeCriteria
// responses below.
static_assert(is_same_v<decltype(crits::_ns1__updateCriteriaResponse::soap), soap*>);
static_assert(is_same_v<decltype(crits::_ns1__addCriteria::newCriteria), Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__addCriteriaResponse::addCriteriaReturn), Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__removeCriteria::adGroupId), int>);
static_assert(is_same_v<decltype(crits::_ns1__removeCriteria::criterionIds), Ids>);
static_assert(is_same_v<decltype(crits::_ns1__removeCriteriaResponse::soap), soap*>);
static_assert(is_same_v<decltype(crits::_ns1__getCriterionStats::adGroupId), int>);
static_assert(is_same_v<decltype(crits::_ns1__getCriterionStats::criterionIds), Ids>);
// The days are compared with the alias, which an assertion above ties to std::string. Together
// they show that callers can assign text such as "2024-02-01" directly.
static_assert(is_same_v<decltype(crits::_ns1__getCriterionStats::startDay), crits::xsd__date>);
static_assert(is_same_v<decltype(crits::_ns1__getCriterionStats::endDay), crits::xsd__date>);
static_assert(is_same_v<decltype(crits::_ns1__getCriterionStats::inPST), bool>);
static_assert(is_same_v<decltype(crits::_ns1__getCriterionStatsResponse::getCriterionStatsReturn),
                        std::vector<crits::ns1__StatsRecord*>*>);
static_assert(is_same_v<decltype(crits::_ns1__getCampaignNegativeCriteria::campaignId), int>);
static_assert(is_same_v<decltype(crits::_ns1__getCampaignNegativeCriteriaResponse::
                                     getCampaignNegativeCriteriaReturn),
                        Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__setCampaignNegativeCriteria::campaignId), int>);
static_assert(is_same_v<decltype(crits::_ns1__setCampaignNegativeCriteria::criteria), Criteria>);
static_assert(is_same_v<decltype(crits::_ns1__setCampaignNegativeCriteriaResponse::soap), soap*>);
static_assert(is_same_v<decltype(crits::_ns1__checkCriteria::criteria), Criteria>);
static_assert(
    is_same_v<decltype(crits::_ns1__checkCriteria::languageTarget), crits::ns1__LanguageTarget*>);
static_assert(is_same_v<decltype(crits::_ns1__checkCriteria::geoTarget), crits::ns1__GeoTarget*>);
static_assert(is_same_v<decltype(crits::_ns1__checkCriteriaResponse::checkCriteriaReturn),
                        std::vector<crits::ns1__ApiError*>*>);
// Here __ns1__getCriteria is used as a type and not as the operation: soapcpp2 also generates a
// struct of that name whose member points to the request.
static_assert(
    is_same_v<decltype(crits::__ns1__getCriteria::ns1__getCriteria), crits::_ns1__getCriteria*>);

// A proxy method takes the request and the response, both by pointer, and returns the status as an
// int.
template <typename Req, typename Resp>
using Method = int (crits::Criterion::*)(Req*, Resp*);
// A call stub is a free function, so the context comes first. The two strings after it are gSOAP's
// endpoint and SOAPAction, which the proxy methods do not ask for.
template <typename Req, typename Resp>
using Stub = int (*)(soap*, const char*, const char*, Req*, Resp*);

// One operation name is pasted into four others. For getCriteria these are the proxy method, the
// stub soap_call___ns1__getCriteria, _ns1__getCriteria and _ns1__getCriteriaResponse. Taking the
// address inside decltype also requires that neither function is overloaded, since the compiler
// could not choose between candidates. The semicolons are part of the macro, so its uses carry
// none.
#define RYX_CHECK_OPERATION(op)                                                     \
  static_assert(is_same_v<decltype(&crits::Criterion::__ns1__##op),                 \
                          Method<crits::_ns1__##op, crits::_ns1__##op##Response>>); \
  static_assert(is_same_v<decltype(&crits::soap_call___ns1__##op),                  \
                          Stub<crits::_ns1__##op, crits::_ns1__##op##Response>>);
// The list follows the interface's operations in their order. An operation added there is checked
// only once it has a line here as well.
RYX_CHECK_OPERATION(getAllCriteria)
RYX_CHECK_OPERATION(getAllChangedCriteria)
RYX_CHECK_OPERATION(getAllDeletedCriteria)
RYX_CHECK_OPERATION(getAllCriteriaList)
RYX_CHECK_OPERATION(getCriteria)
RYX_CHECK_OPERATION(updateCriteria)
RYX_CHECK_OPERATION(addCriteria)
RYX_CHECK_OPERATION(removeCriteria)
RYX_CHECK_OPERATION(getCriterionStats)
RYX_CHECK_OPERATION(getCampaignNegativeCriteria)
RYX_CHECK_OPERATION(setCampaignNegativeCriteria)
RYX_CHECK_OPERATION(checkCriteria)
#undef RYX_CHECK_OPERATION

class CriterionNamesTest : public ::testing::Test {
 protected:
  // The enumeration converters take a context, so every test gets a fresh one. SOAP_C_UTFSTRING
  // makes the runtime treat strings as UTF-8.
  void SetUp() override { soap_ = soap_new1(SOAP_C_UTFSTRING); }
  // The order matters: soap_destroy deletes the C++ objects the context manages, soap_end frees
  // its remaining data, and soap_free releases the context itself, after which it can't be used.
  void TearDown() override {
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
  }
  soap* soap_ = nullptr;
};

// Each row ties an enumerator to its number and its text, then converts the text back, so both
// directions must agree on the same table.
TEST_F(CriterionNamesTest, KeywordTypeTable) {
  const struct {
    crits::ns1__KeywordType value;
    int number;
    const char* text;
  } rows[] = {{crits::ns1__KeywordType__Broad, 0, "Broad"},
              {crits::ns1__KeywordType__Exact, 1, "Exact"},
              {crits::ns1__KeywordType__Phrase, 2, "Phrase"}};
  for (const auto& row : rows) {
    EXPECT_EQ(static_cast<int>(row.value), row.number);
    EXPECT_STREQ(crits::soap_ns1__KeywordType2s(soap_, row.value), row.text);
    // Starting from Phrase means that the Broad and Exact rows pass only if the parser really
    // stores a value.
    crits::ns1__KeywordType read = crits::ns1__KeywordType__Phrase;
    // The context keeps its last error between calls, so it is reset before every parse.
    soap_->error = SOAP_OK;
    ASSERT_EQ(crits::soap_s2ns1__KeywordType(soap_, row.text, &read), SOAP_OK) << row.text;
    EXPECT_EQ(read, row.value);
  }
}

// The position in texts is the enumeration's number, so "OnHold" at position 2 must be value 2. A
// new status needs its text at the right position and a higher loop bound.
TEST_F(CriterionNamesTest, CriterionStatusTable) {
  const char* texts[] = {"Normal", "InTrial", "OnHold", "Disabled", "Disapproved", "Deleted"};
  for (int i = 0; i < 6; ++i) {
    auto value = static_cast<crits::ns1__CriterionStatus>(i);
    EXPECT_STREQ(crits::soap_ns1__CriterionStatus2s(soap_, value), texts[i]);
    crits::ns1__CriterionStatus read = crits::ns1__CriterionStatus__Normal;
    soap_->error = SOAP_OK;
    ASSERT_EQ(crits::soap_s2ns1__CriterionStatus(soap_, texts[i], &read), SOAP_OK);
    EXPECT_EQ(read, value);
  }
  // The loop works from numbers cast to the enumeration, which ties texts to numbers but not to
  // enumerator names. This line ties the name Disabled to 3.
  EXPECT_EQ(crits::ns1__CriterionStatus__Disabled, 3);
}

// A value without a text is written as its decimal number, and the parser accepts a known number
// in place of the text.
TEST_F(CriterionNamesTest, ValuesOutsideTheTables) {
  // Enumerators 0 to 5 need three bits, so the enumeration can hold 0 to 7. That makes 7 a valid
  // value to cast, though no enumerator has it.
  EXPECT_STREQ(
      crits::soap_ns1__CriterionStatus2s(soap_, static_cast<crits::ns1__CriterionStatus>(7)), "7");
  // 3 fits the two bits of the keyword types' range but has no literal.
  EXPECT_STREQ(crits::soap_ns1__KeywordType2s(soap_, static_cast<crits::ns1__KeywordType>(3)), "3");
  crits::ns1__CriterionStatus status = crits::ns1__CriterionStatus__Normal;
  // Matching is case-sensitive: "normal" is neither the literal "Normal" nor a number, so the
  // parser reports SOAP_TYPE.
  EXPECT_EQ(crits::soap_s2ns1__CriterionStatus(soap_, "normal", &status), SOAP_TYPE);
  // The failed parse left its error in the context; it is cleared so that the next result stands
  // on its own.
  soap_->error = SOAP_OK;
  EXPECT_EQ(crits::soap_s2ns1__CriterionStatus(soap_, "3", &status), SOAP_OK);
  EXPECT_EQ(status, crits::ns1__CriterionStatus__Disabled);
}

// This test needs no fixture, as a default-constructed proxy brings its own context.
TEST(CriterionProxyTest, DefaultEndpointAndNamespaces) {
  crits::Criterion proxy;
  ASSERT_NE(proxy.soap, nullptr);
  // The pointers themselves are compared: the proxy must use this binding's own table, not an
  // equal copy or another binding's.
  EXPECT_EQ(proxy.soap->namespaces, crits_namespaces);
  std::string ns1;
  // The table ends with an entry whose id is null, which stops the loop.
  for (const Namespace* n = crits_namespaces; n->id; ++n) {
    if (std::string(n->id) == "ns1") ns1 = n->ns;
  }
  // Searching backwards from position 0 can match only at the start, so this is a prefix test. It
  // also fails if the table had no ns1 entry, because the string would then be empty.
  EXPECT_EQ(ns1.rfind("https://", 0), 0u);
  // The endpoint is derived from the namespace found above, so the test holds for any configured
  // host without spelling it out.
  EXPECT_EQ(std::string(proxy.soap_endpoint_url), ns1 + "/CriterionService");
}

TEST(CriterionProxyTest, NoContextAnswersWithoutSending) {
  crits::Criterion proxy;
  // The context is kept aside while the proxy goes without one, and is put back at the end so that
  // the proxy's destructor can release it.
  soap* context = proxy.soap;
  proxy.soap = nullptr;
  crits::_ns1__getCriteria request;
  crits::_ns1__getCriteriaResponse response;
  EXPECT_EQ(proxy.__ns1__getCriteria(&request, &response), SOAP_EOM);
  crits::_ns1__checkCriteria check;
  crits::_ns1__checkCriteriaResponse check_response;
  EXPECT_EQ(proxy.__ns1__checkCriteria(&check, &check_response), SOAP_EOM);
  proxy.soap = context;
}

}  // namespace
