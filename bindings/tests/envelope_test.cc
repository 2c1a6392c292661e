// The envelope unit over real SOAP calls to the loopback test service: the
// request header as the service received it, and faults with and without
// the service's detail.

#include <cctype>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "asAccountProxy.h"
#include "bindings/fault_detail.h"
#include "bindings/tests/recorded_request_test_support.h"
#include "envH.h"
#include "testing/fake_service.h"

namespace {

using bindings_test::ReadRecord;
using bindings_test::RecordedRequest;

// The same login and password seed the service's account and fill the request header, so the
// default call is answered with SOAP_OK; expected header texts compare against them too.
const char kLogin[] = "adv@example.com";
const char kPassword[] = "secret";

// Fixture for a proxy call to the loopback service. The service is static and lives for a whole
// suite, while GoogleTest builds a new fixture object for each test, so the proxy, its soap
// context and the request header start fresh every time.
class EnvelopeTest : public ::testing::Test {
 protected:
  // Runs once per suite. The parameterized fixtures below inherit it, so each of their suites
  // starts and deletes a service of its own through the same static pointer.
  static void SetUpTestSuite() {
    service_ = new FakeService;
    ASSERT_TRUE(service_->Start());
  }
  static void TearDownTestSuite() {
    delete service_;
    // The pointer outlives the suite; null lets the check in SetUp stop a test whose suite has no
    // service instead of using a deleted one.
    service_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(service_, nullptr);
    // The service keeps its state between tests of a suite. Without the reset, requests of an
    // earlier test would still be counted, and RequestsCarryAnEmptySoapAction expects exactly one.
    ASSERT_TRUE(service_->Reset());
    nlohmann::json account = {{"customer_id", 1001},
                              {"login", kLogin},
                              {"password", kPassword},
                              {"info", {{"currencyCode", "EUR"}}}};
    // TICKET-1 stands for the same login, so a call can identify itself either by email and
    // password or by the ticket alone. The header test uses both ways.
    ASSERT_TRUE(service_->Seed({{"tickets", {{"TICKET-1", kLogin}}}, {"accounts", {account}}}));
    endpoint_ = service_->ServiceUrl("AccountService");
    // The proxy is given only the address of the characters. endpoint_ is therefore a member and
    // must not be changed or destroyed while the proxy still makes calls.
    proxy_.soap_endpoint_url = endpoint_.c_str();
    // Makes the runtime keep UTF-8 in plain strings. The fault tests compare texts such as
    // "münchen 北京" byte for byte with UTF-8 literals and depend on this mode.
    soap_set_mode(proxy_.soap, SOAP_C_UTFSTRING);
    // Only these five texts are set. The others stay empty and the numbers zero, which the header
    // test expects to see on the wire.
    header_.ns1__applicationToken = "app-token";
    header_.ns1__developerToken = "dev-token";
    header_.ns1__email = kLogin;
    header_.ns1__password = kPassword;
    header_.ns1__useragent = "RYX datastore v test";
  }

  // Makes one call and returns its status. The response object is dropped; what the tests examine
  // afterwards, the fault and the response header, stays in proxy_.soap.
  int CallGetAccountInfo() {
    // Set again before each call, because reading a reply leaves soap->header pointing at the
    // response's record. Without this line a second call would send the header that the service
    // returned.
    proxy_.soap->header = &header_;
    as::_ns1__getAccountInfo request;
    as::_ns1__getAccountInfoResponse response;
    return proxy_.__ns1__getAccountInfo(&request, &response);
  }

  // The newest request the service recorded, parsed for inspection. Callers check Header() for
  // null before using it, which also covers the empty record returned when nothing was recorded.
  RecordedRequest LastRequest() {
    nlohmann::json records = service_->Requests();
    // EXPECT rather than ASSERT: a fatal assertion returns without a value and cannot be used in a
    // function that returns one. The next line leaves the function instead.
    EXPECT_TRUE(records.is_array() && !records.empty());
    if (!records.is_array() || records.empty()) return RecordedRequest();
    return ReadRecord(records.back());
  }

  // Shared by this fixture and those derived from it; set and cleared only by the suite-level
  // functions.
  static FakeService *service_;
  std::string endpoint_;
  as::Account proxy_;
  SOAP_ENV__Header header_;
};

FakeService *EnvelopeTest::service_ = nullptr;

TEST_F(EnvelopeTest, HeaderWritesTwelveElementsWithoutTicketAndThirteenWithOne) {
  const std::vector<std::string> without_ticket = {"ns1:applicationToken",
                                                   "ns1:clientCustomerId",
                                                   "ns1:clientEmail",
                                                   "ns1:developerToken",
                                                   "ns1:email",
                                                   "ns1:operations",
                                                   "ns1:password",
                                                   "ns1:requestId",
                                                   "ns1:responseTime",
                                                   "ns1:token",
                                                   "ns1:units",
                                                   "ns1:useragent"};
  std::vector<std::string> with_ticket = without_ticket;
  // Position 5 is just after email (index 4) and before operations, the place loginTicket has in
  // SOAP_ENV__Header. The twelve names become thirteen.
  with_ticket.insert(with_ticket.begin() + 5, "ns1:loginTicket");

  ASSERT_EQ(CallGetAccountInfo(), SOAP_OK);
  RecordedRequest plain = LastRequest();
  ASSERT_NE(plain.Header(), nullptr) << plain.xml;
  // Comparing the vectors checks the number, the names and the order of the elements at once.
  EXPECT_EQ(plain.Header()->ChildNames(), without_ticket);
  // The names above show only the prefix as written. This loop checks that the prefix is bound to
  // the API namespace on each element.
  for (const auto &child : plain.Header()->children)
    EXPECT_EQ(child->ns, FakeService::ApiNamespace()) << child->qname;
  // Empty texts are still sent, as empty elements; numbers start at zero.
  EXPECT_EQ(plain.Header()->Child("ns1:clientEmail")->text, "");
  EXPECT_EQ(plain.Header()->Child("ns1:units")->text, "0");
  EXPECT_EQ(plain.Header()->Child("ns1:email")->text, kLogin);

  std::string ticket = "TICKET-1";
  // The header stores a pointer, not a copy, so ticket must live until the call returns. A
  // non-null pointer is what makes the optional element appear.
  header_.ns1__loginTicket = &ticket;
  // With the ticket present, email and password are emptied but not left out: the list expected
  // below still contains both.
  header_.ns1__email.clear();
  header_.ns1__password.clear();
  header_.ns1__operations = 7;
  ASSERT_EQ(CallGetAccountInfo(), SOAP_OK);
  RecordedRequest ticketed = LastRequest();
  ASSERT_NE(ticketed.Header(), nullptr) << ticketed.xml;
  EXPECT_EQ(ticketed.Header()->ChildNames(), with_ticket);
  EXPECT_EQ(ticketed.Header()->Child("ns1:loginTicket")->text, "TICKET-1");
  EXPECT_EQ(ticketed.Header()->Child("ns1:operations")->text, "7");
}

TEST_F(EnvelopeTest, RequestsCarryAnEmptySoapAction) {
  ASSERT_EQ(CallGetAccountInfo(), SOAP_OK);
  nlohmann::json records = service_->Requests();
  // SetUp cleared the records and one call was made, so exactly one must be there. The assertion
  // also guards records[0] below.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["soap_action"], "\"\"");  // the header line is SOAPAction: ""
  // The service's own verdict on the request; its error text is printed when the verdict is not
  // true.
  EXPECT_EQ(records[0]["validated"], true) << records[0]["error"];
}

// Reading the response's header must not write into the caller's request
// header: the retry loop sends that record again on the next attempt.
TEST_F(EnvelopeTest, ResponseHeaderIsReadIntoARecordOfItsOwn) {
  ASSERT_EQ(CallGetAccountInfo(), SOAP_OK);
  ASSERT_NE(proxy_.soap->header, nullptr);
  // The runtime must have replaced the pointer that CallGetAccountInfo set. If it still pointed at
  // header_, the reply's values would have been written there.
  EXPECT_NE(proxy_.soap->header, &header_);
  // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
  // id starts with "fake-".
  EXPECT_EQ(proxy_.soap->header->ns1__requestId.rfind("fake-", 0), 0u)
      << proxy_.soap->header->ns1__requestId;
  EXPECT_EQ(proxy_.soap->header->ns1__responseTime, 12);
  EXPECT_EQ(header_.ns1__email, kLogin);
  EXPECT_EQ(header_.ns1__password, kPassword);
  // Had the reply been read into the caller's record, these two would now hold the "fake-" id and
  // 12 instead of their starting values.
  EXPECT_EQ(header_.ns1__requestId, "");
  EXPECT_EQ(header_.ns1__responseTime, 0);

  // The next attempt, with the request header put back, sends it unchanged.
  ASSERT_EQ(CallGetAccountInfo(), SOAP_OK);
  RecordedRequest again = LastRequest();
  ASSERT_NE(again.Header(), nullptr) << again.xml;
  EXPECT_EQ(again.Header()->Child("ns1:email")->text, kLogin);
  EXPECT_EQ(again.Header()->Child("ns1:requestId")->text, "");
}

struct FaultCase {
  const char *detail;  // how the service writes its error record
  // Whether FaultApiException must find a record for this form of detail.
  bool has_record;
};

// Own suite for the parameterized cases: setup and calls come from EnvelopeTest, GetParam from the
// GoogleTest interface.
class EnvelopeFaultTest : public EnvelopeTest, public ::testing::WithParamInterface<FaultCase> {};

// The service builds the fault itself from the scripted values and varies only how it writes the
// detail. Both written forms must give the same record; the form without one must give none.
TEST_P(EnvelopeFaultTest, DetailIsReadWithOrWithoutPrefix) {
  const FaultCase &c = GetParam();
  nlohmann::json errors = nlohmann::json::array();
  // The first error carries the optional field, textIndex and textLength; the second leaves them
  // out, so that reading both a set and a null pointer is covered.
  errors.push_back({{"index", 2},
                    {"field", "name"},
                    {"textIndex", 3},
                    {"textLength", 4},
                    {"code", 48},
                    {"isExemptable", true},
                    {"detail", "münchen 北京"}});
  errors.push_back({{"index", 5}, {"code", 49}, {"isExemptable", false}, {"detail", ""}});
  ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                {"operation", "getAccountInfo"},
                                {"action", "fault"},
                                {"code", 48},
                                {"message", "Too long."},
                                {"trigger", "xyz"},
                                {"internal", true},
                                {"errors", errors},
                                {"detail", c.detail}}));
  ASSERT_EQ(CallGetAccountInfo(), SOAP_FAULT);
  ASSERT_NE(proxy_.soap->fault, nullptr);
  EXPECT_STREQ(proxy_.soap->fault->faultstring, "Too long.");
  const ns1__ApiException *record = FaultApiException(proxy_.soap);
  if (!c.has_record) {
    EXPECT_EQ(record, nullptr);
    // A reply may have no detail at all or one without a record. Either is accepted here, since
    // FaultApiException returns null for both.
    EXPECT_TRUE(!proxy_.soap->fault->detail || !proxy_.soap->fault->detail->fault);
    return;
  }
  ASSERT_NE(proxy_.soap->fault->detail, nullptr);
  // The accessor returns the very object that the fault hook stored in the detail, not a copy.
  ASSERT_EQ(proxy_.soap->fault->detail->fault, record);
  EXPECT_EQ(record->code, 48);
  EXPECT_TRUE(record->internal);
  ASSERT_NE(record->message, nullptr);
  EXPECT_EQ(*record->message, "Too long.");
  ASSERT_NE(record->trigger, nullptr);
  EXPECT_EQ(*record->trigger, "xyz");
  ASSERT_NE(record->errors, nullptr);
  ASSERT_EQ(record->errors->size(), 2u);
  // Errors keep document order, so element 0 is the one scripted with index 2 and element 1 the
  // one with index 5.
  const ns1__ApiError &first = *(*record->errors)[0];
  EXPECT_EQ(first.index, 2);
  ASSERT_NE(first.field, nullptr);
  EXPECT_EQ(*first.field, "name");
  ASSERT_TRUE(first.textIndex && first.textLength);
  EXPECT_EQ(*first.textIndex, 3);
  EXPECT_EQ(*first.textLength, 4);
  EXPECT_EQ(first.code, 48);
  EXPECT_TRUE(first.isExemptable);
  EXPECT_EQ(first.detail, "münchen 北京");
  const ns1__ApiError &second = *(*record->errors)[1];
  EXPECT_EQ(second.index, 5);
  // A missing optional member stays null, which sets it apart from one that was sent empty or as
  // zero.
  EXPECT_EQ(second.field, nullptr);
  EXPECT_EQ(second.textIndex, nullptr);
  EXPECT_EQ(second.code, 49);
  EXPECT_FALSE(second.isExemptable);
}

INSTANTIATE_TEST_SUITE_P(Forms, EnvelopeFaultTest,
                         ::testing::Values(FaultCase{"ns1", true}, FaultCase{"plain", true},
                                           FaultCase{"none", false}),
                         [](const ::testing::TestParamInfo<FaultCase> &info) {
                           // The form serves as the test's name suffix. GoogleTest takes only
                           // letters, digits and underscores there and needs the names unique
                           // within the suite, so new forms must keep to that.
                           return std::string(info.param.detail);
                         });

// The error record is found by the local names of its elements, whatever
// namespace or prefix each level carries.
struct RawDetailCase {
  // Suffix of the test's name, under GoogleTest's rules for such names: letters, digits and
  // underscores, no duplicates.
  const char *name;
  const char *detail;  // the content of <detail>
};

class EnvelopeRawDetailTest : public EnvelopeTest,
                              public ::testing::WithParamInterface<RawDetailCase> {};

// Sends a complete envelope written by hand, so the prefixes at each level are exactly those of
// the case. All cases describe the same record, and one set of checks serves them.
TEST_P(EnvelopeRawDetailTest, ErrorRecordIsMatchedByLocalNames) {
  std::string detail = GetParam().detail;
  const std::string ns_marker = "@NS@";
  // Replaces the markers one by one until none is left; a case without a marker skips the loop.
  // Each search starts again at the beginning, so the namespace itself must not contain the
  // marker.
  for (size_t at; (at = detail.find(ns_marker)) != std::string::npos;)
    detail.replace(at, ns_marker.size(), FakeService::ApiNamespace());
  // The faultcode soapenv:Server.userException is not one that SOAP defines, which is why the call
  // below ends with SOAP_FAULT and not with the server-fault status.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soapenv:Body><soapenv:Fault><faultcode>soapenv:Server.userException</faultcode>"
      "<faultstring>Too many.</faultstring><detail>" +
      detail +
      "</detail>"
      "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";
  ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                {"operation", "getAccountInfo"},
                                {"action", "raw"},
                                {"status", 500},
                                {"body", body}}));
  ASSERT_EQ(CallGetAccountInfo(), SOAP_FAULT);
  const ns1__ApiException *record = FaultApiException(proxy_.soap);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->code, 87);
  // The cases write this flag as "true" or as "1"; both must read as true.
  EXPECT_TRUE(record->internal);
  ASSERT_NE(record->message, nullptr);
  EXPECT_EQ(*record->message, "Slow down, münchen.");
  ASSERT_NE(record->errors, nullptr);
  // Each "errors" element adds one entry to the vector, since the list is written as repeated
  // elements without a wrapper.
  ASSERT_EQ(record->errors->size(), 2u);
  EXPECT_EQ((*record->errors)[0]->index, 3);
  EXPECT_EQ((*record->errors)[0]->code, 121);
  ASSERT_NE((*record->errors)[0]->field, nullptr);
  EXPECT_EQ(*(*record->errors)[0]->field, "text");
  EXPECT_EQ((*record->errors)[0]->detail, "policy");
  EXPECT_EQ((*record->errors)[1]->index, 4);
  EXPECT_EQ((*record->errors)[1]->field, nullptr);
}

// The first case has the prefix on the record only, the second on the members only. The third uses
// a foreign namespace throughout and puts a hostname element first, which the search for "fault"
// must pass over.
INSTANTIATE_TEST_SUITE_P(
    Forms, EnvelopeRawDetailTest,
    ::testing::Values(
        RawDetailCase{"PrefixedRecordPlainMembers",
                      "<ns1:fault xmlns:ns1=\"@NS@\"><code>87</code><internal>true</internal>"
                      "<message>Slow down, münchen.</message>"
                      "<errors><index>3</index><field>text</field><code>121</code>"
                      "<isExemptable>false</isExemptable><detail>policy</detail></errors>"
                      "<errors><index>4</index><code>5</code><isExemptable>1</isExemptable>"
                      "<detail/></errors></ns1:fault>"},
        RawDetailCase{"PlainRecordPrefixedMembers",
                      "<fault xmlns:ns1=\"@NS@\"><ns1:code>87</ns1:code>"
                      "<ns1:internal>1</ns1:internal><ns1:message>Slow down, münchen.</ns1:message>"
                      "<ns1:errors><ns1:index>3</ns1:index><ns1:field>text</ns1:field>"
                      "<ns1:code>121</ns1:code><ns1:isExemptable>false</ns1:isExemptable>"
                      "<ns1:detail>policy</ns1:detail></ns1:errors>"
                      "<ns1:errors><ns1:index>4</ns1:index><ns1:code>5</ns1:code>"
                      "<ns1:isExemptable>true</ns1:isExemptable><ns1:detail/></ns1:errors>"
                      "</fault>"},
        RawDetailCase{"OtherNamespaceAfterAForeignElement",
                      "<ax:hostname xmlns:ax=\"http://xml.apache.org/axis/\">h1</ax:hostname>"
                      "<x:fault xmlns:x=\"urn:other\"><x:code>87</x:code>"
                      "<x:internal>true</x:internal><x:message>Slow down, münchen.</x:message>"
                      "<x:errors><x:index>3</x:index><x:field>text</x:field><x:code>121</x:code>"
                      "<x:isExemptable>false</x:isExemptable><x:detail>policy</x:detail></x:errors>"
                      "<x:errors><x:index>4</x:index><x:code>5</x:code>"
                      "<x:isExemptable>false</x:isExemptable><x:detail></x:detail></x:errors>"
                      "</x:fault>"}),
    [](const ::testing::TestParamInfo<RawDetailCase> &info) {
      return std::string(info.param.name);
    });

// A record whose code is no number is no record: the call is a fault without
// the service's error code.
TEST_F(EnvelopeTest, RecordWithAnUnreadableNumberIsDropped) {
  // ReadInt refuses "8x", so ReadException gives up the whole record, not just its code, and
  // detail->fault stays null.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
      "<soapenv:Body><soapenv:Fault><faultcode>soapenv:Server.userException</faultcode>"
      "<faultstring>Odd.</faultstring><detail><fault><code>8x</code></fault></detail>"
      "</soapenv:Fault></soapenv:Body></soapenv:Envelope>";
  ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                {"operation", "getAccountInfo"},
                                {"action", "raw"},
                                {"status", 500},
                                {"body", body}}));
  // The failed conversion sets an error in the context while the detail is read. The hook saves
  // soap->error before and restores it afterwards, so the call still reports the fault itself.
  ASSERT_EQ(CallGetAccountInfo(), SOAP_FAULT);
  ASSERT_NE(proxy_.soap->fault, nullptr);
  EXPECT_STREQ(proxy_.soap->fault->faultstring, "Odd.");
  EXPECT_EQ(FaultApiException(proxy_.soap), nullptr);
}

// The faultcode picks the call's status, whatever prefix the reply binds to
// the envelope namespace; only a faultcode that SOAP does not define is the
// service's own fault, whose detail holds its error code.
struct FaultcodeCase {
  const char *faultcode;
  // The status the proxy call must return for this faultcode.
  int status;
};

class EnvelopeFaultcodeTest : public EnvelopeTest,
                              public ::testing::WithParamInterface<FaultcodeCase> {};

// Calls twice: the first gets the scripted fault, the second the normal answer, because a scripted
// reply serves one call. The second also shows that what the hook declared for the faulty reply
// does not disturb the next one.
TEST_P(EnvelopeFaultcodeTest, FaultcodeSelectsTheStatus) {
  ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                {"operation", "getAccountInfo"},
                                {"action", "fault"},
                                {"code", 48},
                                {"message", "No."},
                                {"faultcode", GetParam().faultcode}}));
  // For soapenv:Server the runtime stores SOAP-ENV:Server and looks that prefix up among the
  // reply's declarations. It is found because DeclareEnvelopePrefix added it, and the result is
  // SOAP_SVR_FAULT rather than SOAP_FAULT.
  EXPECT_EQ(CallGetAccountInfo(), GetParam().status);
  ASSERT_NE(proxy_.soap->fault, nullptr);
  EXPECT_STREQ(proxy_.soap->fault->faultstring, "No.");
  // The detail is read whatever the status.
  ASSERT_NE(FaultApiException(proxy_.soap), nullptr);
  EXPECT_EQ(FaultApiException(proxy_.soap)->code, 48);

  // The next call on the same connection is read as usual.
  EXPECT_EQ(CallGetAccountInfo(), SOAP_OK);
}

// Four codes that SOAP defines, each with its own status, then two that it does not: a dotted
// extension of Server and a code in the service's namespace. Both of the latter give plain
// SOAP_FAULT.
INSTANTIATE_TEST_SUITE_P(
    Codes, EnvelopeFaultcodeTest,
    ::testing::Values(FaultcodeCase{"soapenv:Server", SOAP_SVR_FAULT},
                      FaultcodeCase{"soapenv:Client", SOAP_CLI_FAULT},
                      FaultcodeCase{"soapenv:MustUnderstand", SOAP_MUSTUNDERSTAND},
                      FaultcodeCase{"soapenv:VersionMismatch", SOAP_VERSIONMISMATCH},
                      FaultcodeCase{"soapenv:Server.userException", SOAP_FAULT},
                      FaultcodeCase{"ns1:Throttled", SOAP_FAULT}),
    [](const ::testing::TestParamInfo<FaultcodeCase> &info) {
      // A faultcode contains ':' and '.', which GoogleTest does not accept in names.
      // "soapenv:Server.userException" becomes "soapenv_Server_userException".
      std::string name = info.param.faultcode;
      for (char &c : name)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// A Body without the response element and without a fault fails the call
// with a client fault in the context; an empty Body is no answer either.
TEST_F(EnvelopeTest, BodyWithoutResponseOrFaultFailsTheCall) {
  const std::string ns = FakeService::ApiNamespace();
  // First the response element of another operation, then nothing at all. The empty Body is the
  // case the fault hook handles itself, by turning SOAP_NO_TAG into SOAP_TAG_MISMATCH; otherwise
  // it would pass for an answer without content.
  const std::string contents[] = {"<ns1:getCreditCardResponse xmlns:ns1=\"" + ns + "\"/>", ""};
  for (const std::string &content : contents) {
    // Names the body under test when a check in this loop fails.
    SCOPED_TRACE(content);
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<soapenv:Body>" +
        content + "</soapenv:Body></soapenv:Envelope>";
    // Scripted anew in each round, since a scripted reply is used up by one call.
    ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                  {"operation", "getAccountInfo"},
                                  {"action", "raw"},
                                  {"status", 200},
                                  {"body", body}}));
    EXPECT_NE(CallGetAccountInfo(), SOAP_OK);
    // The reply held no fault, so this one was filled in on the client's side. Its code is
    // therefore Client, and it has no service record.
    ASSERT_NE(proxy_.soap->fault, nullptr);
    ASSERT_NE(proxy_.soap->fault->faultcode, nullptr);
    EXPECT_STREQ(proxy_.soap->fault->faultcode, "SOAP-ENV:Client");
    EXPECT_EQ(FaultApiException(proxy_.soap), nullptr);
  }
}

// A SOAP 1.2 fault, accepted as the namespace table allows, with the
// prefixed detail under SOAP-ENV:Detail.
TEST_F(EnvelopeTest, Soap12FaultDetailIsRead) {
  const std::string ns = FakeService::ApiNamespace();
  // SOAP 1.2 names the parts of a fault differently: Code/Value, Reason/Text and Detail, all in
  // the envelope namespace. The record thus arrives in SOAP_ENV__Detail and not in detail.
  std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\">"
      "<env:Body><env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code>"
      "<env:Reason><env:Text xml:lang=\"en\">Slow down.</env:Text></env:Reason>"
      "<env:Detail><ns1:fault xmlns:ns1=\"" +
      ns +
      "\"><ns1:code>87</ns1:code>"
      "<ns1:internal>false</ns1:internal></ns1:fault></env:Detail>"
      "</env:Fault></env:Body></env:Envelope>";
  // application/soap+xml is the media type of SOAP 1.2, matching the envelope namespace in the
  // body.
  ASSERT_TRUE(service_->Script({{"service", "AccountService"},
                                {"operation", "getAccountInfo"},
                                {"action", "raw"},
                                {"status", 500},
                                {"content_type", "application/soap+xml; charset=utf-8"},
                                {"body", body}}));
  // A receiver fault is the server-fault status under SOAP 1.2 too.
  ASSERT_EQ(CallGetAccountInfo(), SOAP_SVR_FAULT);
  // The SOAP 1.1 detail holds no record here, so FaultApiException falls through to its second
  // branch. This is the test that covers that branch.
  const ns1__ApiException *record = FaultApiException(proxy_.soap);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->code, 87);
  EXPECT_FALSE(record->internal);
}

}  // namespace
