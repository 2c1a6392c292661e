// Offline checks of the generated account binding: every record,
// enumeration and operation exists under its contract name, and values are
// written and read the way the service and the callers expect.

#include <sstream>
#include <string>
#include <type_traits>

#include <gtest/gtest.h>

#include "asAccountProxy.h"
#include "asH.h"

namespace {

// Pins the generated account binding on two levels: the static_asserts fix names and exact types
// while the code compiles, and the tests check runtime results such as enumeration numbers,
// namespace text and conversion status. Nothing here sends a request, since the operation checks
// only take addresses and the proxy calls are made without a context. Tests that convert text
// create their own soap context and free it at the end, so they share no state and can run in any
// order. The converters report through that context's error field, which the table loops reset
// before each row.
template <typename Request, typename Response>
using ProxyMethod = int (as::Account::*)(Request *, Response *);
// Unlike the proxy method, the free stub takes the context explicitly, followed by gSOAP's
// endpoint and SOAPAction strings.
template <typename Request, typename Response>
using Stub = int (*)(struct soap *, const char *, const char *, Request *, Response *);

// Assigning to exactly typed pointers is the real check: a changed parameter or return type stops
// the build, and taking the addresses makes the linker find both definitions. For getCreditCard,
// as::_ns1__getCreditCard is the request, while as::__ns1__getCreditCard is the operation record
// and as::Account::__ns1__getCreditCard the method, so the leading underscores matter. The
// do/while wrapper makes each use a single statement.
#define EXPECT_OPERATION(op)                                                                   \
  do {                                                                                         \
    ProxyMethod<as::_ns1__##op, as::_ns1__##op##Response> method = &as::Account::__ns1__##op;  \
    Stub<as::_ns1__##op, as::_ns1__##op##Response> stub = &as::soap_call___ns1__##op;          \
    EXPECT_TRUE(method != nullptr && stub != nullptr);                                         \
    static_assert(std::is_class<as::__ns1__##op>::value, "operation record");                  \
    static_assert(std::is_same<decltype(as::__ns1__##op::ns1__##op), as::_ns1__##op *>::value, \
                  "operation record member");                                                  \
  } while (0)

TEST(AccountBindingTypes, OperationsExistWithContractSignatures) {
  EXPECT_OPERATION(createBrovantAccount);
  EXPECT_OPERATION(setLoginInfo);
  EXPECT_OPERATION(getCreditCard);
  EXPECT_OPERATION(getClientAccounts);
  EXPECT_OPERATION(getAccountInfo);
  EXPECT_OPERATION(updateAccountInfo);
}

TEST(AccountBindingTypes, RecordsHaveContractMembers) {
  // is_same allows no conversions, so turning an optional pointer into a plain value, or the
  // reverse, fails the build. decltype names the member without needing an object.
  static_assert(std::is_same<decltype(as::_ns1__getClientAccountsResponse::getClientAccountsReturn),
                             std::vector<std::string> *>::value,
                "client list");
  static_assert(std::is_same<decltype(as::_ns1__getAccountInfoResponse::getAccountInfoReturn),
                             as::ns1__AccountInfo *>::value,
                "account info result");
  static_assert(std::is_same<decltype(as::_ns1__getCreditCardResponse::getCreditCardReturn),
                             as::ns1__CreditCard *>::value,
                "card result");
  static_assert(std::is_same<decltype(as::_ns1__updateAccountInfo::accountInfo),
                             as::ns1__AccountInfo *>::value,
                "update request");
  static_assert(std::is_same<decltype(as::_ns1__createBrovantAccount::emailPrefs),
                             as::ns1__EmailPromotionsPreferences *>::value,
                "new account prefs");
  static_assert(std::is_same<decltype(as::_ns1__setLoginInfo::newPassword), std::string>::value,
                "set login");
  // The pointer lets an absent customer id be told apart from an id of 0.
  static_assert(std::is_same<decltype(as::ns1__AccountInfo::customerId), LONG64 *>::value,
                "customer id");
  static_assert(
      std::is_same<decltype(as::ns1__AccountInfo::timeZoneEffectiveDate), LONG64 *>::value,
      "time zone date");
  static_assert(std::is_same<decltype(as::ns1__AccountInfo::defaultAdsCoverage),
                             as::ns1__CoverageType *>::value,
                "coverage");
  // companyName is held by value and state through a pointer, so only state can be left out of an
  // address.
  static_assert(std::is_same<decltype(as::ns1__Address::companyName), std::string>::value,
                "company name");
  static_assert(std::is_same<decltype(as::ns1__Address::state), std::string *>::value, "state");
  static_assert(
      std::is_same<decltype(as::ns1__EmailPromotionsPreferences::promotionsEnabled), bool>::value,
      "promotions");
  static_assert(std::is_same<decltype(as::ns1__CoverageType::optInSearchNetwork), bool>::value,
                "search network");
  static_assert(
      std::is_same<decltype(as::ns1__CreditCard::cardType), as::ns1__CreditCardType>::value,
      "card type");
  static_assert(std::is_same<decltype(as::ns1__CreditCard::status), as::ns1__TaxStatus *>::value,
                "tax status");
  static_assert(std::is_same<decltype(as::ns1__ApiException::errors),
                             std::vector<as::ns1__ApiError *> *>::value,
                "fault errors");
  static_assert(std::is_same<decltype(as::ns1__ApiError::textIndex), int *>::value, "text index");
  static_assert(std::is_same<as::_ns1__units, LONG64>::value, "header number");
  static_assert(std::is_same<as::_ns1__requestId, std::string>::value, "header text");
  static_assert(std::is_same<decltype(as::ns1__AccountInfo::soap), struct soap *>::value,
                "context back pointer");
  // These are the numbers behind the texts; 5 is also what the "SOLO" row in
  // CardTypeTextsReadStrictly expects.
  EXPECT_EQ(as::ns1__CreditCardType__SOLO, 5);
  EXPECT_EQ(as::ns1__TaxStatus__Other, 4);
  // Index 4 is the fifth row: a gSOAP namespace table starts with the envelope, encoding, xsi and
  // xsd rows, and the service's own prefix follows them.
  EXPECT_NE(as_namespaces[4].id, nullptr);
  EXPECT_STREQ(as_namespaces[4].id, "ns1");
  // Adjacent literals are joined by the compiler, so RYX_TEST_SERVICE_HOST has to expand to a
  // quoted string.
  EXPECT_STREQ(as_namespaces[4].ns, "https://" RYX_TEST_SERVICE_HOST "/api/brovant/v7");
}

TEST(AccountBindingTypes, ProxyDefaultsAndMissingContext) {
  as::Account proxy;
  // ASSERT ends the test here, because the next line dereferences the context.
  ASSERT_NE(proxy.soap, nullptr);
  EXPECT_EQ(proxy.soap->namespaces, as_namespaces);
  EXPECT_STREQ(proxy.soap_endpoint_url,
               "https://" RYX_TEST_SERVICE_HOST "/api/brovant/v7/AccountService");
  soap_free(proxy.soap);
  // Clearing the pointer after the free leaves no dangling context and creates the state the three
  // calls below are about.
  proxy.soap = nullptr;
  as::_ns1__getAccountInfo info_request;
  as::_ns1__getAccountInfoResponse info_response;
  as::_ns1__getClientAccounts clients_request;
  as::_ns1__getClientAccountsResponse clients_response;
  as::_ns1__setLoginInfo login_request;
  as::_ns1__setLoginInfoResponse login_response;
  // Without a context there is no error field to fill, so the return value is the only report the
  // caller gets.
  EXPECT_EQ(proxy.__ns1__getAccountInfo(&info_request, &info_response), SOAP_EOM);
  EXPECT_EQ(proxy.__ns1__getClientAccounts(&clients_request, &clients_response), SOAP_EOM);
  EXPECT_EQ(proxy.__ns1__setLoginInfo(&login_request, &login_response), SOAP_EOM);
}

// Enumeration and boolean texts, through the binding's own converters.
struct EnumCase {
  const char *text;
  int status;  // SOAP_OK or the runtime's error
  // Compared only when status is SOAP_OK; the 0 in refused rows is a filler.
  int value;
};

// Texts match exactly, so a difference in case or a trailing space is refused rather than folded
// or trimmed. A decimal number is accepted as well: "3" reads as value 3.
TEST(AccountBindingTypes, CardTypeTextsReadStrictly) {
  const EnumCase cases[] = {
      {"MasterCard", SOAP_OK, 1},
      {"SOLO", SOAP_OK, 5},
      {"3", SOAP_OK, 3},
      // The runtime refuses a number outside the enumeration's range.
      {"9", SOAP_TYPE, 0},
      {"visa", SOAP_TYPE, 0},
      {"Visa ", SOAP_TYPE, 0},
  };
  struct soap *soap = soap_new();
  for (const EnumCase &c : cases) {
    SCOPED_TRACE(c.text);
    as::ns1__CreditCardType value = as::ns1__CreditCardType__VISA;
    // A refused row leaves its error in the shared context, so it is cleared before the next
    // conversion.
    soap->error = SOAP_OK;
    EXPECT_EQ(as::soap_s2ns1__CreditCardType(soap, c.text, &value), c.status);
    if (c.status == SOAP_OK) {
      EXPECT_EQ(static_cast<int>(value), c.value);
    }
  }
  soap_free(soap);
}

// 7 has no literal in either enumeration yet lies within its range (the
// values its three bits can hold), so it is a value the program can have.
TEST(AccountBindingTypes, ValuesWithoutLiteralAreWrittenAsNumbers) {
  struct soap *soap = soap_new();
  // A value with a literal comes first as the contrast: JCB gives its name, while 7 falls back to
  // its digits.
  EXPECT_STREQ(as::soap_ns1__CreditCardType2s(soap, as::ns1__CreditCardType__JCB), "JCB");
  EXPECT_STREQ(as::soap_ns1__CreditCardType2s(soap, static_cast<as::ns1__CreditCardType>(7)), "7");
  EXPECT_STREQ(as::soap_ns1__TaxStatus2s(soap, as::ns1__TaxStatus__ZeroRated), "ZeroRated");
  EXPECT_STREQ(as::soap_ns1__TaxStatus2s(soap, static_cast<as::ns1__TaxStatus>(7)), "7");
  soap_free(soap);
}

TEST(AccountBindingTypes, BooleansAcceptOnlyTheSchemaForms) {
  const EnumCase cases[] = {
      {"true", SOAP_OK, 1}, {"1", SOAP_OK, 1},      {"false", SOAP_OK, 0},
      {"0", SOAP_OK, 0},    {"TRUE", SOAP_TYPE, 0}, {"yes", SOAP_TYPE, 0},
  };
  struct soap *soap = soap_new();
  for (const EnumCase &c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from false means that the "true" and "1" rows pass only if the converter stores a
    // result.
    bool value = false;
    soap->error = SOAP_OK;
    EXPECT_EQ(as::soap_s2bool(soap, c.text, &value), c.status);
    if (c.status == SOAP_OK) {
      // The table keeps integers, so != 0 turns the expected value into a bool before comparing.
      EXPECT_EQ(value, c.value != 0);
    }
  }
  soap_free(soap);
}

}  // namespace
