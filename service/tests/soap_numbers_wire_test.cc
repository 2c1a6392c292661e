// Doubles in real responses, over loopback from the test service: the
// bindings read them through the program's own reader, in any numeric
// locale.
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <string>

#include "csCampaignProxy.h"
#include "service/proxy_wrapper.h"
#include "service/tests/decimal_comma_locale.h"
#include "service/tests/service_test_support.h"

namespace {

using service_test::DecimalCommaLocale;
using service_test::kLogin;
using service_test::kPassword;
using service_test::LiveServiceTest;

using CampaignProxy = ProxyWrapper<cs::Campaign>;

class SoapNumbersWireTest : public LiveServiceTest {
 protected:
  void SetUp() override {
    LiveServiceTest::SetUp();
    ErrorCodes::Init();
    header_.SetParameters(nsCString(kLogin), nsCString(), nsCString(kPassword));
  }

  // Answers the next statistics call with one row whose average position is
  // |average_position| as it stands (attributes included).
  bool AnswerWithRow(const std::string& average_position) {
    // The averagePosition start tag is left open for the argument to finish. Passing ">1.5" gives
    // a plain element with the text 1.5, while " xsi:type=\"xsd:double\">3.5" first adds an
    // attribute. The other fields are fixed and valid, so only this element can make the row fail.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns1=\"" +
        FakeService::ApiNamespace() +
        "\"><soapenv:Body><ns1:getCampaignStatsResponse><ns1:getCampaignStatsReturn>"
        "<ns1:averagePosition" +
        average_position +
        "</ns1:averagePosition><ns1:clicks>3</ns1:clicks>"
        "<ns1:conversionRate>0.125</ns1:conversionRate><ns1:conversions>1</ns1:conversions>"
        "<ns1:cost>990000</ns1:cost><ns1:id>11</ns1:id><ns1:impressions>40</ns1:impressions>"
        "</ns1:getCampaignStatsReturn></ns1:getCampaignStatsResponse>"
        "</soapenv:Body></soapenv:Envelope>";
    return service_.Script({{"service", "CampaignService"},
                            {"operation", "getCampaignStats"},
                            {"action", "raw"},
                            {"body", body}});
  }

  // One statistics call through the binding; the runtime's status, and the
  // row's values when one was read.
  int GetStats(CampaignProxy& proxy, double* average_position, double* conversion_rate) {
    // The generated method is called directly, without ProxyWrapper::Call, so the SOAP header has
    // to be attached by hand and the status comes back as gSOAP's own.
    SOAP_ENV__Header raw_header;
    nsCString ticket;
    header_.GetRawHeader(&raw_header, &ticket);
    proxy.soap->header = &raw_header;
    cs::_ns1__getCampaignStats request;
    request.startDay = "2011-02-01";
    request.endDay = "2011-02-28";
    cs::_ns1__getCampaignStatsResponse response;
    int status = proxy.__ns1__getCampaignStats(&request, &response);
    // The header is a local of this function while the proxy belongs to the caller, so the pointer
    // must be cleared before returning or it would dangle.
    proxy.soap->header = nullptr;
    // The outputs are written only for a successful answer with exactly one row; otherwise the
    // caller keeps its starting values.
    if (status == SOAP_OK && response.getCampaignStatsReturn &&
        response.getCampaignStatsReturn->size() == 1) {
      *average_position = (*response.getCampaignStatsReturn)[0]->averagePosition;
      *conversion_rate = (*response.getCampaignStatsReturn)[0]->conversionRate;
    }
    return status;
  }

  // Every case of the reading rule, in the locale in force.
  void ExpectTheRule() {
    const double inf = std::numeric_limits<double>::infinity();
    // Blanks around a number are accepted, but a declared type of xsd:string is refused even
    // though its text is a valid number. The value of a failing case is not compared.
    const struct {
      const char* element;  // the rest of the element's start tag and its text
      int status;
      double value;
    } cases[] = {
        {">1.5", SOAP_OK, 1.5},
        {">NaN", SOAP_OK, 0},
        {">INF", SOAP_OK, inf},
        {">+INF", SOAP_OK, inf},
        {">-INF", SOAP_OK, -inf},
        {"> 2.75\n", SOAP_OK, 2.75},
        {" xsi:type=\"xsd:double\">3.5", SOAP_OK, 3.5},
        {">1.5abc", SOAP_TYPE, 0},
        {">1,5", SOAP_TYPE, 0},
        {" xsi:type=\"xsd:string\">1.5", SOAP_TYPE, 0},
    };
    for (const auto& c : cases) {
      ASSERT_TRUE(AnswerWithRow(c.element));
      CampaignProxy proxy;
      // No case expects -7, so a success that delivered no row would fail the comparisons below.
      double average_position = -7, conversion_rate = -7;
      EXPECT_EQ(GetStats(proxy, &average_position, &conversion_rate), c.status) << c.element;
      if (c.status == SOAP_OK) {
        EXPECT_EQ(average_position, c.value) << c.element;
        // This element comes after averagePosition in the row, so its value shows that the reader
        // went on correctly past the element under test.
        EXPECT_EQ(conversion_rate, 0.125) << c.element;
      }
    }
    // Each test has a service of its own, so the count starts at zero; one request per case shows
    // that a type error is not sent again on this direct path.
    EXPECT_EQ(service_.Requests().size(), std::size(cases));
  }

  RyxSoapHeader header_;
};

TEST_F(SoapNumbersWireTest, ResponsesFollowTheReadingRule) { ExpectTheRule(); }

TEST_F(SoapNumbersWireTest, ReadingDoesNotFollowTheNumericLocale) {
  // Declared before the calls so that the comma locale is in force while every response is parsed.
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  ExpectTheRule();
}

TEST_F(SoapNumbersWireTest, TypeErrorEndsTheCallAsAnOtherFailure) {
  ASSERT_TRUE(AnswerWithRow(">1.5abc"));
  CampaignProxy proxy;
  // With a single attempt, the scripted answer alone decides the result. This test goes through
  // Call, which takes the header itself and turns the runtime's SOAP_TYPE into the program's own
  // code.
  proxy.set_max_attempts(1);
  cs::_ns1__getCampaignStats request;
  cs::_ns1__getCampaignStatsResponse response;
  EXPECT_EQ(proxy.Call(header_, &cs::Campaign::__ns1__getCampaignStats, &request, &response),
            ErrorCodes::kSoapFailure);
}

TEST_F(SoapNumbersWireTest, DoublesAreWrittenWithAPointInAnyLocale) {
  DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  // A campaign whose schedule carries a multiplier, added through the binding.
  CampaignProxy proxy;
  SOAP_ENV__Header raw_header;
  nsCString ticket;
  header_.GetRawHeader(&raw_header, &ticket);
  proxy.soap->header = &raw_header;
  cs::_ns1__addCampaign request;
  cs::ns1__Campaign campaign;
  // The nested parts are allocated in the proxy's gSOAP context, which owns them and frees them,
  // so nothing is deleted here. The campaign and the request are plain locals and only have to
  // outlive the call.
  campaign.name = cs::soap_new_std__string(proxy.soap);
  *campaign.name = "Sale";
  campaign.schedule = cs::soap_new_ns1__AdSchedule(proxy.soap);
  campaign.schedule->intervals =
      cs::soap_new_std__vectorTemplateOfPointerTons1__SchedulingInterval(proxy.soap);
  auto* interval = cs::soap_new_ns1__SchedulingInterval(proxy.soap);
  interval->startHour = 9;
  interval->endHour = 17;
  // 1.25 is exact in binary, so its decimal text is short and predictable; formatting that
  // followed the locale would write 1,25.
  interval->multiplier = 1.25;
  campaign.schedule->intervals->push_back(interval);
  request.campaign = &campaign;
  cs::_ns1__addCampaignResponse response;
  ASSERT_EQ(proxy.__ns1__addCampaign(&request, &response), SOAP_OK);
  proxy.soap->header = nullptr;
  const std::string xml = service_.Requests().back()["xml"];
  // The leading colon accepts whatever namespace prefix the serializer chose, and the closing "</"
  // makes sure that 1.25 is the whole text and not just the start of a longer number.
  EXPECT_NE(xml.find(":multiplier>1.25</"), std::string::npos) << xml;
}

}  // namespace
