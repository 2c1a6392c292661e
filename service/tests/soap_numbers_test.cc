/*
 * Checks how XML number texts become doubles and floats, first by calling the converters directly,
 * then under a decimal-comma locale, and last through the gSOAP reader for an xsd:double element.
 * The outputs start from values that no case expects on success, so a result that was never stored
 * shows up. The element test ties the converters to the bindings: a bad text must surface there as
 * a null result with SOAP_TYPE in the context.
 */
#include "bindings/soap_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include <stdsoap2.h>

#include "service/tests/decimal_comma_locale.h"

// The serializer the bindings call for an element of xsd__double.
double* soap_in_xsd__double(struct soap*, const char*, double*, const char*);

namespace {

TEST(SoapNumbersTest, ReadsTexts) {
  struct soap* soap = soap_new();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* text;
    int status;
    double value;  // the value afterwards; starts at 7
  } cases[] = {
      {"1.5", SOAP_OK, 1.5},
      {"-0.25", SOAP_OK, -0.25},
      {"3", SOAP_OK, 3},
      {"1e3", SOAP_OK, 1000},
      {"INF", SOAP_OK, inf},
      {"+INF", SOAP_OK, inf},
      {"-INF", SOAP_OK, -inf},
      {"NaN", SOAP_OK, 0},
      {"1.5 ", SOAP_OK, 1.5},
      {"abc", SOAP_TYPE, 7},
      {"x1", SOAP_TYPE, 7},
      {"", SOAP_OK, 0},
      // A number with more after it is no number, whatever the locale.
      {"1.5abc", SOAP_TYPE, 7},
      {"1,5", SOAP_TYPE, 7},
      {"2 3", SOAP_TYPE, 7},
  };
  for (const auto& c : cases) {
    double value = 7;
    // One context serves all the texts, so its error is cleared before each conversion to keep a
    // rejected text from affecting the next.
    soap->error = SOAP_OK;
    EXPECT_EQ(RyxSoapStringToDouble(soap, c.text, &value), c.status) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    float single = 7;
    soap->error = SOAP_OK;
    EXPECT_EQ(RyxSoapStringToFloat(soap, c.text, &single), c.status) << c.text;
    EXPECT_EQ(single, static_cast<float>(c.value)) << c.text;
  }
  // A null text succeeds like an empty one but stores nothing: the 7 stays, where "" gave 0.
  double untouched = 7;
  EXPECT_EQ(RyxSoapStringToDouble(soap, nullptr, &untouched), SOAP_OK);
  EXPECT_EQ(untouched, 7);
  soap_free(soap);
}

TEST(SoapNumbersTest, DecimalPointDoesNotFollowTheLocale) {
  service_test::DecimalCommaLocale locale;
  if (!locale.active()) GTEST_SKIP() << locale.why();
  struct soap* soap = soap_new();
  // Starting from 0 tells a full read from a partial one: a parser that followed the locale would
  // stop at the point and give 1.
  double value = 0;
  EXPECT_EQ(RyxSoapStringToDouble(soap, "1.5", &value), SOAP_OK);
  EXPECT_EQ(value, 1.5);
  // The second parse must not take the locale's separator either.
  value = 7;
  EXPECT_EQ(RyxSoapStringToDouble(soap, "1,5", &value), SOAP_TYPE);
  EXPECT_EQ(value, 7);
  float single = 0;
  EXPECT_EQ(RyxSoapStringToFloat(soap, "0.25", &single), SOAP_OK);
  EXPECT_EQ(single, 0.25f);
  soap_free(soap);
}

TEST(SoapNumbersTest, ReadsAnElement) {
  const struct {
    const char* xml;
    bool ok;
    double value;
  } cases[] = {
      {"<v>2.75</v>", true, 2.75},
      {"<v>NaN</v>", true, 0},
      {"<v>-INF</v>", true, -std::numeric_limits<double>::infinity()},
      {"<v>many</v>", false, 0},
  };
  // gSOAP ends a namespace table with a null entry, so this is an empty table; the elements here
  // have no prefixes.
  static struct Namespace no_namespaces[] = {{nullptr, nullptr, nullptr, nullptr}};
  for (const auto& c : cases) {
    struct soap* soap = soap_new();
    soap->namespaces = no_namespaces;
    std::istringstream in(c.xml);
    // With an input stream set, gSOAP reads the element from the string and needs no connection.
    soap->is = &in;
    double value = 9;
    ASSERT_EQ(soap_begin_recv(soap), SOAP_OK);
    double* read = soap_in_xsd__double(soap, "v", &value, nullptr);
    if (c.ok) {
      // On success the reader returns the very pointer it was given, so the value landed in the
      // local variable and not in a newly allocated one.
      ASSERT_EQ(read, &value) << c.xml;
      EXPECT_EQ(value, c.value) << c.xml;
    } else {
      EXPECT_EQ(read, nullptr) << c.xml;
      EXPECT_EQ(soap->error, SOAP_TYPE) << c.xml;
    }
    soap_end_recv(soap);
    // soap_end releases the data the context manages and has to run before soap_free releases the
    // context itself.
    soap_end(soap);
    soap_free(soap);
  }
}

}  // namespace
