// The account service's operations over real SOAP calls to the loopback test
// service: each request as the service received it, and each response read
// into the records.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asAccountProxy.h"
#include "bindings/tests/recorded_request_test_support.h"
#include "envH.h"
#include "testing/fake_service.h"

namespace {

using bindings_test::ReadRecord;
using bindings_test::RecordedRequest;
using bindings_test::XmlElement;

// Logins and password shared by the seed and the request header. SetUp signs in as kClient, and
// tests that need the managing account put kManager into header_.ns1__email instead.
const char kManager[] = "agency@example.com";
const char kClient[] = "client@example.com";
const char kPassword[] = "secret";
// Written as byte escapes so the value does not depend on the source encoding. A hex escape runs
// on as long as hex digits follow, so \xbc ends here only because the next character is n; a
// letter from a to f there would be swallowed.
const char kUtf8Text[] = "m\xc3\xbcnchen \xe5\x8c\x97\xe4\xba\xac";  // münchen 北京
constexpr LONG64 kClientId = 8123456789012LL;                        // beyond 32 bits

// Builds a seed address in which only the company name varies, so a test can tell the billing
// address from the primary one. addressLine2, faxNumber and emailAddress are left out on purpose
// of the record: GetAccountInfoReadsEveryMember expects a null faxNumber.
nlohmann::json Address(const std::string &company) {
  return {{"addressLine1", "Main St 1"}, {"city", "Berlin"}, {"companyName", company},
          {"countryCode", "DE"},         {"name", "Ann"},    {"phoneNumber", "+49 30 1"},
          {"postalCode", "10115"},       {"state", "BE"}};
}

// Runs the generated proxy against one fake service that the whole suite shares, while googletest
// builds a new fixture, and so a new proxy and header, for each test. SetUp resets and seeds the
// service, a test calls Prepare and then an operation, and LastRequest or the service's records
// show what arrived. AnswerWith replaces the seeded reply with handwritten XML when a test is
// about reading unusual responses.
class AccountServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = new FakeService;
    ASSERT_TRUE(service_->Start());
  }
  // Nulls the pointer after the delete, so the check at the top of SetUp cannot pass on a service
  // that is gone.
  static void TearDownTestSuite() {
    delete service_;
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(service_, nullptr);
    // The reset comes before the seed, so requests and model changes of an earlier test on the
    // shared service do not show up in this one.
    ASSERT_TRUE(service_->Reset());
    // Has no customerId of its own, yet GetAccountInfoReadsEveryMember expects kClientId in the
    // reply; that number comes from the account's customer_id in the seed below. The other values
    // are repeated literally in that test, so change both together.
    nlohmann::json client_info = {
        {"currencyCode", "EUR"},
        {"billingAddress", Address("Billing GmbH")},
        {"primaryAddress", Address(kUtf8Text)},
        {"emailPromotionsPreferences",
         {{"marketResearchEnabled", false},
          {"newsletterEnabled", true},
          {"promotionsEnabled", true}}},
        {"languagePreference", "de"},
        {"timeZoneId", "Europe/Berlin"},
        {"timeZoneEffectiveDate", 1179216000000LL},
        {"descriptiveName", kUtf8Text},
        {"termsAndConditions", "v2"},
        {"primaryBusinessCategory", "Shoes"},
        {"defaultAdsCoverage", {{"optInContentNetwork", false}, {"optInSearchNetwork", true}}}};
    // Enumerations are seeded by their literals, not their numbers. cardVerificationNumber stays
    // out because GetCreditCardReadsTheCard expects a null pointer for it.
    nlohmann::json card = {{"cardNumber", "4111"},  {"cardType", "AmericanExpress"},
                           {"expirationMonth", 12}, {"expirationYear", 2030},
                           {"startMonth", 1},       {"startYear", 2020},
                           {"status", "ZeroRated"}};
    // The manager refers to its clients by customer id, while getClientAccounts answers with
    // logins. The order of the ids matters: GetClientAccountsListsTheManagedLogins compares the
    // whole list, client, second, third.
    nlohmann::json seed = {
        {"next_id", 9000},
        {"accounts",
         {{{"customer_id", 1000},
           {"login", kManager},
           {"password", kPassword},
           {"clients", {kClientId, 1002, 1003}},
           {"info", {{"descriptiveName", "Agency"}}}},
          {{"customer_id", kClientId},
           {"login", kClient},
           {"password", kPassword},
           {"info", client_info},
           {"credit_card", card}},
          {{"customer_id", 1002}, {"login", "second@example.com"}, {"password", "x"}},
          {{"customer_id", 1003}, {"login", "third@example.com"}, {"password", "y"}}}}};
    ASSERT_TRUE(service_->Seed(seed));
    endpoint_ = service_->ServiceUrl("AccountService");
    // The proxy gets a pointer into endpoint_, which is why the URL is a member and not a local of
    // SetUp. Changing endpoint_ later in a test would leave that pointer stale.
    proxy_.soap_endpoint_url = endpoint_.c_str();
    // Makes gSOAP treat the bytes of std::string as UTF-8 in both directions. The tests that send
    // or compare kUtf8Text depend on it, since otherwise each byte would be taken for a character
    // of its own.
    soap_set_mode(proxy_.soap, SOAP_C_UTFSTRING);
    header_.ns1__email = kClient;
    header_.ns1__password = kPassword;
  }

  // Puts the request header back, as the call layer does before each call.
  void Prepare() { proxy_.soap->header = &header_; }

  // Returns the newest recorded request and also expects that the service found it valid. Tests
  // that send something the service may refuse therefore read service_->Requests() themselves
  // instead of calling this.
  RecordedRequest LastRequest() {
    nlohmann::json records = service_->Requests();
    EXPECT_TRUE(records.is_array() && !records.empty());
    // The ASSERT macros need a function that returns void, so the check is repeated by hand to
    // avoid calling back() on an empty array. The test goes on with an empty record, which is why
    // callers check Payload() before using it.
    if (!records.is_array() || records.empty()) return RecordedRequest();
    EXPECT_EQ(records.back()["validated"], true) << records.back()["error"];
    return ReadRecord(records.back());
  }

  // Answers the next getAccountInfo or getClientAccounts call with |payload|
  // as the Body's content.
  void AnswerWith(const std::string &operation, const std::string &payload) {
    // The payload is pasted in without escaping, so it must be well-formed XML. It can use the
    // prefixes bound here: ns1 for the service's elements and xsi for attributes such as xsi:nil.
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:ns1=\"" +
        FakeService::ApiNamespace() +
        "\">"
        "<soapenv:Body>" +
        payload + "</soapenv:Body></soapenv:Envelope>";
    // Must run before the call it is meant to answer. A failed ASSERT leaves only this helper, not
    // the test that called it.
    ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                  {"operation", operation},
                                  {"action", "raw"},
                                  {"body", body}}));
  }

  // Static because it outlives the single fixtures; the members below are new for each test.
  static FakeService *service_;
  std::string endpoint_;
  as::Account proxy_;
  SOAP_ENV__Header header_;
};

FakeService *AccountServiceTest::service_ = nullptr;

TEST_F(AccountServiceTest, GetAccountInfoReadsEveryMember) {
  Prepare();
  as::_ns1__getAccountInfo request;
  as::_ns1__getAccountInfoResponse response;
  // Fatal, because everything after it reads a response that is only filled when the call
  // succeeds.
  ASSERT_EQ(proxy_.__ns1__getAccountInfo(&request, &response), SOAP_OK);

  RecordedRequest sent = LastRequest();
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  EXPECT_EQ(sent.Payload()->qname, "ns1:getAccountInfo");
  // The request class has no wire members, so its element must arrive without children.
  EXPECT_TRUE(sent.Payload()->children.empty());

  const as::ns1__AccountInfo *info = response.getAccountInfoReturn;
  ASSERT_NE(info, nullptr);
  // Optional members are pointers and stay null when their element is absent. This fatal check has
  // to come before the dereferences below, since EXPECT would carry on into a null pointer.
  ASSERT_TRUE(info->customerId && info->currencyCode && info->languagePreference &&
              info->timeZoneId && info->timeZoneEffectiveDate && info->descriptiveName &&
              info->termsAndConditions && info->primaryBusinessCategory);
  EXPECT_EQ(*info->customerId, kClientId);
  EXPECT_EQ(*info->currencyCode, "EUR");
  EXPECT_EQ(*info->languagePreference, "de");
  EXPECT_EQ(*info->timeZoneId, "Europe/Berlin");
  // Like customerId, this value does not fit into 32 bits, so it also checks that LONG64 members
  // are read at full width.
  EXPECT_EQ(*info->timeZoneEffectiveDate, 1179216000000LL);
  EXPECT_EQ(*info->descriptiveName, kUtf8Text);
  EXPECT_EQ(*info->termsAndConditions, "v2");
  EXPECT_EQ(*info->primaryBusinessCategory, "Shoes");
  ASSERT_TRUE(info->billingAddress && info->primaryAddress);
  // The company name is the only difference between the two seeded addresses, so these two lines
  // would catch the records being swapped.
  EXPECT_EQ(info->billingAddress->companyName, "Billing GmbH");
  EXPECT_EQ(info->primaryAddress->companyName, kUtf8Text);
  EXPECT_EQ(info->primaryAddress->postalCode, "10115");
  ASSERT_NE(info->primaryAddress->state, nullptr);
  EXPECT_EQ(*info->primaryAddress->state, "BE");
  EXPECT_EQ(info->primaryAddress->faxNumber, nullptr);
  ASSERT_NE(info->emailPromotionsPreferences, nullptr);
  // The seed mixes false and true, so a reader that set all the flags alike would fail here.
  EXPECT_FALSE(info->emailPromotionsPreferences->marketResearchEnabled);
  EXPECT_TRUE(info->emailPromotionsPreferences->newsletterEnabled);
  EXPECT_TRUE(info->emailPromotionsPreferences->promotionsEnabled);
  ASSERT_NE(info->defaultAdsCoverage, nullptr);
  EXPECT_FALSE(info->defaultAdsCoverage->optInContentNetwork);
  EXPECT_TRUE(info->defaultAdsCoverage->optInSearchNetwork);
}

TEST_F(AccountServiceTest, GetClientAccountsListsTheManagedLogins) {
  header_.ns1__email = kManager;
  Prepare();
  as::_ns1__getClientAccounts request;
  as::_ns1__getClientAccountsResponse response;
  ASSERT_EQ(proxy_.__ns1__getClientAccounts(&request, &response), SOAP_OK);
  RecordedRequest sent = LastRequest();
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  EXPECT_EQ(sent.Payload()->qname, "ns1:getClientAccounts");
  EXPECT_TRUE(sent.Payload()->children.empty());
  ASSERT_NE(response.getClientAccountsReturn, nullptr);
  EXPECT_EQ(*response.getClientAccountsReturn,
            (std::vector<std::string>{kClient, "second@example.com", "third@example.com"}));

  // An advertiser login manages nobody: no list at all, not an empty one.
  header_.ns1__email = kClient;
  // Needed again before the second call: gSOAP keeps a reply's header in the same soap->header
  // field, so the pointer may no longer lead to header_.
  Prepare();
  // Reuses the response that still holds three logins from the first call. The null expected below
  // thus also shows that the call clears old results before it reads.
  ASSERT_EQ(proxy_.__ns1__getClientAccounts(&request, &response), SOAP_OK);
  EXPECT_EQ(response.getClientAccountsReturn, nullptr);
}

// One scripted reply and the list expected from it. has_list separates a null list pointer from a
// list with entries; when it is false, logins is not looked at.
struct ClientListCase {
  const char *name;
  const char *payload;  // inside ns1:getClientAccountsResponse
  bool has_list;
  std::vector<std::string> logins;
};

TEST_F(AccountServiceTest, ClientListResponsesAreReadAsWritten) {
  // In the second case the x sits inside ns1:other and must vanish with it, while c after it must
  // still be collected, giving a, b, c. In the third, an empty element counts as one entry with
  // empty text, not as an empty list.
  const ClientListCase cases[] = {
      {"no children", "", false, {}},
      {"foreign element between",
       "<ns1:getClientAccountsReturn>a</ns1:getClientAccountsReturn>"
       "<ns1:getClientAccountsReturn>b</ns1:getClientAccountsReturn>"
       "<ns1:other><ns1:getClientAccountsReturn>x</ns1:getClientAccountsReturn></ns1:other>"
       "<ns1:getClientAccountsReturn>c</ns1:getClientAccountsReturn>",
       true,
       {"a", "b", "c"}},
      {"empty element", "<ns1:getClientAccountsReturn/>", true, {""}},
  };
  for (const ClientListCase &c : cases) {
    SCOPED_TRACE(c.name);
    AnswerWith("getClientAccounts", std::string("<ns1:getClientAccountsResponse>") + c.payload +
                                        "</ns1:getClientAccountsResponse>");
    Prepare();
    // Declared inside the loop so that no case sees the list of the one before.
    as::_ns1__getClientAccounts request;
    as::_ns1__getClientAccountsResponse response;
    ASSERT_EQ(proxy_.__ns1__getClientAccounts(&request, &response), SOAP_OK);
    if (!c.has_list) {
      EXPECT_EQ(response.getClientAccountsReturn, nullptr);
      // Without a list there is nothing to dereference, so the case ends here.
      continue;
    }
    ASSERT_NE(response.getClientAccountsReturn, nullptr);
    EXPECT_EQ(*response.getClientAccountsReturn, c.logins);
  }
}

// One scripted reply with its own check, because the cases look at different members. The check
// returns void, so it can use ASSERT macros; a failing one ends that check only and the loop goes
// on to the next case.
struct AccountInfoCase {
  const char *name;
  const char *payload;  // inside ns1:getAccountInfoResponse
  std::function<void(const as::_ns1__getAccountInfoResponse &)> check;
};

TEST_F(AccountServiceTest, AccountInfoResponsesSkipWhatNoMemberTakes) {
  const AccountInfoCase cases[] = {
      {"unknown element with children, then members",
       "<ns1:getAccountInfoReturn><ns1:currencyCode>USD</ns1:currencyCode>"
       "<ns1:extra><ns1:customerId>1</ns1:customerId><ns1:deep>t</ns1:deep></ns1:extra>"
       "<ns1:customerId>42</ns1:customerId><ns1:currencyCode>GBP</ns1:currencyCode>"
       "</ns1:getAccountInfoReturn>",
       [](const as::_ns1__getAccountInfoResponse &r) {
         ASSERT_NE(r.getAccountInfoReturn, nullptr);
         ASSERT_TRUE(r.getAccountInfoReturn->customerId && r.getAccountInfoReturn->currencyCode);
         // 42 and not 1: the customerId nested in ns1:extra is skipped along with its parent and
         // is not taken for a member of the account.
         EXPECT_EQ(*r.getAccountInfoReturn->customerId, 42);
         EXPECT_EQ(*r.getAccountInfoReturn->currencyCode, "USD");  // the first one stands
       }},
      {"members in reverse order",
       "<ns1:getAccountInfoReturn><ns1:defaultAdsCoverage><ns1:optInSearchNetwork>1"
       "</ns1:optInSearchNetwork><ns1:optInContentNetwork>true</ns1:optInContentNetwork>"
       "</ns1:defaultAdsCoverage><ns1:customerId>-5</ns1:customerId>"
       "<ns1:languagePreference>fr</ns1:languagePreference></ns1:getAccountInfoReturn>",
       [](const as::_ns1__getAccountInfoResponse &r) {
         ASSERT_NE(r.getAccountInfoReturn, nullptr);
         ASSERT_NE(r.getAccountInfoReturn->defaultAdsCoverage, nullptr);
         // The reply gives this flag as true and the other as 1; both spellings are valid for an
         // XML Schema boolean. The elements also come in the reverse of the declared order, which
         // the reader must accept.
         EXPECT_TRUE(r.getAccountInfoReturn->defaultAdsCoverage->optInContentNetwork);
         EXPECT_TRUE(r.getAccountInfoReturn->defaultAdsCoverage->optInSearchNetwork);
         ASSERT_NE(r.getAccountInfoReturn->customerId, nullptr);
         EXPECT_EQ(*r.getAccountInfoReturn->customerId, -5);
         ASSERT_NE(r.getAccountInfoReturn->languagePreference, nullptr);
         EXPECT_EQ(*r.getAccountInfoReturn->languagePreference, "fr");
       }},
      {"second result skipped",
       "<ns1:getAccountInfoReturn><ns1:customerId>1</ns1:customerId></ns1:getAccountInfoReturn>"
       "<ns1:getAccountInfoReturn><ns1:customerId>2</ns1:customerId></ns1:getAccountInfoReturn>",
       [](const as::_ns1__getAccountInfoResponse &r) {
         ASSERT_TRUE(r.getAccountInfoReturn && r.getAccountInfoReturn->customerId);
         // The result is a single pointer, so the first element fills it and the second, with
         // customerId 2, is passed over.
         EXPECT_EQ(*r.getAccountInfoReturn->customerId, 1);
       }},
      {"nil optional member",
       "<ns1:getAccountInfoReturn><ns1:primaryAddress xsi:nil=\"true\"/>"
       "<ns1:timeZoneId>UTC</ns1:timeZoneId></ns1:getAccountInfoReturn>",
       [](const as::_ns1__getAccountInfoResponse &r) {
         ASSERT_NE(r.getAccountInfoReturn, nullptr);
         // xsi:nil leaves the pointer null instead of producing an empty address, and reading must
         // continue with the timeZoneId that follows.
         EXPECT_EQ(r.getAccountInfoReturn->primaryAddress, nullptr);
         ASSERT_NE(r.getAccountInfoReturn->timeZoneId, nullptr);
         EXPECT_EQ(*r.getAccountInfoReturn->timeZoneId, "UTC");
       }},
      {"empty result", "<ns1:getAccountInfoReturn/>",
       [](const as::_ns1__getAccountInfoResponse &r) {
         // An empty element still yields a record, only with null members. The last case, with no
         // element at all, yields no record, so callers can tell the two apart.
         ASSERT_NE(r.getAccountInfoReturn, nullptr);
         EXPECT_EQ(r.getAccountInfoReturn->customerId, nullptr);
         EXPECT_EQ(r.getAccountInfoReturn->primaryAddress, nullptr);
       }},
      {"no result", "",
       [](const as::_ns1__getAccountInfoResponse &r) {
         EXPECT_EQ(r.getAccountInfoReturn, nullptr);
       }},
  };
  for (const AccountInfoCase &c : cases) {
    SCOPED_TRACE(c.name);
    AnswerWith("getAccountInfo", std::string("<ns1:getAccountInfoResponse>") + c.payload +
                                     "</ns1:getAccountInfoResponse>");
    Prepare();
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    ASSERT_EQ(proxy_.__ns1__getAccountInfo(&request, &response), SOAP_OK);
    c.check(response);
  }
}

// A bad value deep in the reply must surface as the call's return code. 12x is refused for its
// trailing letter, and TRUE because XML Schema booleans are case-sensitive; the second value also
// lies one record deeper than the first.
TEST_F(AccountServiceTest, MalformedValuesFailTheRead) {
  const char *payloads[] = {
      "<ns1:getAccountInfoReturn><ns1:customerId>12x</ns1:customerId></ns1:getAccountInfoReturn>",
      "<ns1:getAccountInfoReturn><ns1:defaultAdsCoverage><ns1:optInSearchNetwork>TRUE"
      "</ns1:optInSearchNetwork></ns1:defaultAdsCoverage></ns1:getAccountInfoReturn>",
  };
  for (const char *payload : payloads) {
    SCOPED_TRACE(payload);
    AnswerWith("getAccountInfo", std::string("<ns1:getAccountInfoResponse>") + payload +
                                     "</ns1:getAccountInfoResponse>");
    Prepare();
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    // Not fatal, so a failure with the first payload does not hide the result of the second.
    EXPECT_EQ(proxy_.__ns1__getAccountInfo(&request, &response), SOAP_TYPE);
  }
}

TEST_F(AccountServiceTest, GetCreditCardReadsTheCard) {
  Prepare();
  as::_ns1__getCreditCard request;
  as::_ns1__getCreditCardResponse response;
  ASSERT_EQ(proxy_.__ns1__getCreditCard(&request, &response), SOAP_OK);
  RecordedRequest sent = LastRequest();
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  EXPECT_EQ(sent.Payload()->qname, "ns1:getCreditCard");
  const as::ns1__CreditCard *card = response.getCreditCardReturn;
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->cardNumber, "4111");
  // The seed holds the literal AmericanExpress, so this checks the mapping from text to
  // enumerator, as the ZeroRated check does for an optional enumeration held by pointer.
  EXPECT_EQ(card->cardType, as::ns1__CreditCardType__AmericanExpress);
  EXPECT_EQ(card->expirationMonth, 12);
  EXPECT_EQ(card->expirationYear, 2030);
  EXPECT_EQ(card->startYear, 2020);
  ASSERT_NE(card->status, nullptr);
  EXPECT_EQ(*card->status, as::ns1__TaxStatus__ZeroRated);
  EXPECT_EQ(card->cardVerificationNumber, nullptr);
}

TEST_F(AccountServiceTest, SetLoginInfoSendsBothTextsAsUtf8) {
  // The manager signs in, while the login in the request names the client whose password is to
  // change.
  header_.ns1__email = kManager;
  Prepare();
  as::_ns1__setLoginInfo request;
  request.login = kClient;
  request.newPassword = kUtf8Text;
  as::_ns1__setLoginInfoResponse response;
  ASSERT_EQ(proxy_.__ns1__setLoginInfo(&request, &response), SOAP_OK);
  RecordedRequest sent = LastRequest();
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  EXPECT_EQ(sent.Payload()->ChildNames(),
            (std::vector<std::string>{"ns1:login", "ns1:newPassword"}));
  // The exact bytes on the wire, not only what a parser makes of them.
  EXPECT_NE(sent.xml.find(std::string(">") + kUtf8Text + "</ns1:newPassword>"), std::string::npos)
      << sent.xml;
  nlohmann::json model = service_->Model();
  // Starts as false, so the test also fails when no account with the client's login is found in
  // the model.
  bool changed = false;
  for (const auto &account : model["accounts"])
    if (account["login"] == kClient) changed = account["password"] == kUtf8Text;
  EXPECT_TRUE(changed);
}

TEST_F(AccountServiceTest, CreateAccountWithOnlyTextsSendsThemEmpty) {
  Prepare();
  as::_ns1__createBrovantAccount request;
  as::_ns1__createBrovantAccountResponse response;
  // The return code is left unchecked, and the record is read directly rather than through
  // LastRequest, because this test is about what was sent and not whether the service accepts
  // empty texts.
  proxy_.__ns1__createBrovantAccount(&request, &response);
  nlohmann::json records = service_->Requests();
  ASSERT_FALSE(records.empty());
  RecordedRequest sent = ReadRecord(records.back());
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  // Five of the nine members arrive: std::string members are required and written even when empty,
  // whereas the four record pointers are null and leave no element behind.
  EXPECT_EQ(sent.Payload()->ChildNames(),
            (std::vector<std::string>{"ns1:loginEmail", "ns1:password", "ns1:languagePreference",
                                      "ns1:currencyCode", "ns1:timeZoneId"}));
  for (const auto &child : sent.Payload()->children) EXPECT_EQ(child->text, "") << child->qname;
}

TEST_F(AccountServiceTest, CreateAccountWritesEveryRecordInOrder) {
  Prepare();
  as::ns1__EmailPromotionsPreferences prefs;
  prefs.promotionsEnabled = true;
  as::ns1__CreditCard card;
  card.cardNumber = "5500";
  card.cardType = as::ns1__CreditCardType__MasterCard;
  card.expirationMonth = 3;
  card.expirationYear = 2031;
  as::ns1__TaxStatus status = as::ns1__TaxStatus__Charity;
  // The request and its records hold plain pointers to these locals, so each of them has to live
  // until the call has returned.
  card.status = &status;
  as::ns1__Address address;
  address.companyName = kUtf8Text;
  as::ns1__CoverageType coverage;
  coverage.optInContentNetwork = true;
  as::_ns1__createBrovantAccount request;
  request.loginEmail = "new@example.com";
  request.password = "pw";
  request.languagePreference = "de";
  request.emailPrefs = &prefs;
  request.currencyCode = "EUR";
  request.cardInfo = &card;
  request.contactInfo = &address;
  request.defaultAdsCoverage = &coverage;
  request.timeZoneId = "Europe/Berlin";
  as::_ns1__createBrovantAccountResponse response;
  ASSERT_EQ(proxy_.__ns1__createBrovantAccount(&request, &response), SOAP_OK);

  RecordedRequest sent = LastRequest();
  const XmlElement *payload = sent.Payload();
  ASSERT_NE(payload, nullptr) << sent.xml;
  // The order is that of the members in the interface header, not that of the assignments above.
  // Moving a member there changes the wire format and this list.
  EXPECT_EQ(
      payload->ChildNames(),
      (std::vector<std::string>{"ns1:loginEmail", "ns1:password", "ns1:languagePreference",
                                "ns1:emailPrefs", "ns1:currencyCode", "ns1:cardInfo",
                                "ns1:contactInfo", "ns1:defaultAdsCoverage", "ns1:timeZoneId"}));
  EXPECT_EQ(payload->Child("ns1:emailPrefs")->ChildNames(),
            (std::vector<std::string>{"ns1:marketResearchEnabled", "ns1:newsletterEnabled",
                                      "ns1:promotionsEnabled"}));
  EXPECT_EQ(payload->Child("ns1:emailPrefs")->Child("ns1:promotionsEnabled")->text, "true");
  const XmlElement *card_sent = payload->Child("ns1:cardInfo");
  // startMonth and startYear were never set here but are required, so they are written anyway.
  // cardVerificationNumber, issueNumber and taxNumber are null pointers and must be missing.
  EXPECT_EQ(card_sent->ChildNames(),
            (std::vector<std::string>{"ns1:cardNumber", "ns1:cardType", "ns1:expirationMonth",
                                      "ns1:expirationYear", "ns1:startMonth", "ns1:startYear",
                                      "ns1:status"}));
  EXPECT_EQ(card_sent->Child("ns1:cardType")->text, "MasterCard");
  EXPECT_EQ(card_sent->Child("ns1:status")->text, "Charity");
  // Only companyName was set; the other six names are required texts, and the four optional ones,
  // such as state, must not appear.
  EXPECT_EQ(payload->Child("ns1:contactInfo")->ChildNames(),
            (std::vector<std::string>{"ns1:addressLine1", "ns1:city", "ns1:companyName",
                                      "ns1:countryCode", "ns1:name", "ns1:phoneNumber",
                                      "ns1:postalCode"}));
  EXPECT_EQ(payload->Child("ns1:defaultAdsCoverage")->ChildNames(),
            (std::vector<std::string>{"ns1:optInContentNetwork", "ns1:optInSearchNetwork"}));
  // In document/literal style the schema already fixes the types, so the direct children are
  // expected to carry no xsi:type attribute.
  for (const auto &child : payload->children) {
    EXPECT_EQ(child->attributes.count("xsi:type"), 0u) << child->qname;
  }
}

TEST_F(AccountServiceTest, CardTypeWithoutLiteralIsWrittenAsItsNumber) {
  Prepare();
  as::ns1__CreditCard card;
  // Within the enumeration's range (three bits), without a literal.
  card.cardType = static_cast<as::ns1__CreditCardType>(7);
  as::_ns1__createBrovantAccount request;
  request.cardInfo = &card;
  as::_ns1__createBrovantAccountResponse response;
  // The service refuses the value; what matters is what it received.
  proxy_.__ns1__createBrovantAccount(&request, &response);
  nlohmann::json records = service_->Requests();
  ASSERT_FALSE(records.empty());
  RecordedRequest sent = ReadRecord(records.back());
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  // Find is used rather than Child because cardType is not a direct child of the payload but sits
  // inside cardInfo.
  const XmlElement *type = sent.Payload()->Find("ns1:cardType");
  ASSERT_NE(type, nullptr) << sent.xml;
  EXPECT_EQ(type->text, "7");
}

TEST_F(AccountServiceTest, UpdateAccountInfoSendsTheRecordAsAccountInfo) {
  Prepare();
  std::string currency = "CHF";
  std::string name = kUtf8Text;
  LONG64 customer_id = kClientId;
  as::ns1__AccountInfo info;
  info.currencyCode = &currency;
  info.customerId = &customer_id;
  info.descriptiveName = &name;
  as::_ns1__updateAccountInfo request;
  request.accountInfo = &info;
  as::_ns1__updateAccountInfoResponse response;
  ASSERT_EQ(proxy_.__ns1__updateAccountInfo(&request, &response), SOAP_OK);
  RecordedRequest sent = LastRequest();
  ASSERT_NE(sent.Payload(), nullptr) << sent.xml;
  EXPECT_EQ(sent.Payload()->ChildNames(), (std::vector<std::string>{"ns1:accountInfo"}));
  // Only the three members that were given pointers are sent, in declared order, so the many null
  // ones do not appear as empty elements.
  EXPECT_EQ(
      sent.Payload()->Child("ns1:accountInfo")->ChildNames(),
      (std::vector<std::string>{"ns1:currencyCode", "ns1:customerId", "ns1:descriptiveName"}));
  // The id must arrive with all its digits; passing through a 32-bit integer anywhere would change
  // it.
  EXPECT_EQ(sent.Payload()->Find("ns1:customerId")->text, "8123456789012");

  Prepare();
  as::_ns1__getAccountInfo get_request;
  as::_ns1__getAccountInfoResponse get_response;
  ASSERT_EQ(proxy_.__ns1__getAccountInfo(&get_request, &get_response), SOAP_OK);
  ASSERT_TRUE(get_response.getAccountInfoReturn && get_response.getAccountInfoReturn->currencyCode);
  // The seed had EUR, so CHF shows that the update was stored and not merely accepted. The
  // descriptive name has the same value in the seed, so the currency is the member that proves the
  // change.
  EXPECT_EQ(*get_response.getAccountInfoReturn->currencyCode, "CHF");
  EXPECT_EQ(*get_response.getAccountInfoReturn->descriptiveName, kUtf8Text);
}

TEST_F(AccountServiceTest, NoHeaderInTheContextWritesNone) {
  // Takes the place of Prepare: with a null pointer gSOAP writes no Header element at all, rather
  // than an empty one.
  proxy_.soap->header = nullptr;
  as::_ns1__getAccountInfo request;
  as::_ns1__getAccountInfoResponse response;
  proxy_.__ns1__getAccountInfo(&request, &response);  // the service insists on a header
  nlohmann::json records = service_->Requests();
  ASSERT_FALSE(records.empty());
  RecordedRequest sent = ReadRecord(records.back());
  // Checks that an envelope was parsed before asking for its header, so that the null expected
  // next means a missing Header and not an unreadable request.
  ASSERT_NE(sent.envelope, nullptr) << sent.xml;
  EXPECT_EQ(sent.Header(), nullptr);
  ASSERT_NE(sent.Payload(), nullptr);
  EXPECT_EQ(sent.Payload()->qname, "ns1:getAccountInfo");
}

}  // namespace
