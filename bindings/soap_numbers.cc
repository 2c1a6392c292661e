#include "bindings/soap_numbers.h"

#include <locale.h>
#include <stdsoap2.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/nspr.h"

namespace {

// The type number of xsd__double values in the runtime's id bookkeeping.
// soapcpp2 numbers the type differently in each binding, and these
// serializers serve them all; the messages are literal and never share
// values by reference, so any fixed number does.
constexpr int kXsdDoubleType = 0x52595844;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The second parse of a text that PR_strtod did not read to its end, with
// the runtime's scan format. It runs in the C locale (for this thread only),
// so that it cannot take a ',' for the decimal point either, and it must
// consume the whole text: a number with anything but blanks after it is no
// number.
template <class Number>
bool ScanWhole(const char* text, const char* format, Number* value) {
  static const locale_t c_locale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
  locale_t previous = static_cast<locale_t>(0);
  if (c_locale) previous = uselocale(c_locale);
  Number number = 0;
  int consumed = -1;
  int scanned = std::sscanf(text, format, &number, &consumed);
  if (previous) uselocale(previous);
  if (scanned != 1 || consumed < 0) return false;
  for (const char* rest = text + consumed; *rest; ++rest) {
    if (!IsBlank(*rest)) return false;
  }
  *value = number;
  return true;
}

// Reads the special texts, then the number; false when the text is no
// number. |Number| is the member's type; |format| the runtime's scan format
// for it with a trailing %n.
template <class Number>
bool ParseNumber(const char* text, const char* format, Number* value) {
  if (std::strcmp(text, "INF") == 0 || std::strcmp(text, "+INF") == 0) {
    *value = std::numeric_limits<Number>::infinity();
    return true;
  }
  if (std::strcmp(text, "-INF") == 0) {
    *value = -std::numeric_limits<Number>::infinity();
    return true;
  }
  if (std::strcmp(text, "NaN") == 0) {
    // The store and the grids have no use for NaN.
    *value = 0;
    return true;
  }
  char* end = nullptr;
  double number = PR_strtod(text, &end);
  if (end && *end) return ScanWhole(text, format, value);
  *value = static_cast<Number>(number);
  return true;
}

}  // namespace

int RyxSoapStringToDouble(struct soap* soap, const char* text, double* value) {
  if (!text) return SOAP_OK;
  if (!ParseNumber(text, "%lg%n", value)) return soap->error = SOAP_TYPE;
  return SOAP_OK;
}

int RyxSoapStringToFloat(struct soap* soap, const char* text, float* value) {
  if (!text) return SOAP_OK;
  if (!ParseNumber(text, "%g%n", value)) return soap->error = SOAP_TYPE;
  return SOAP_OK;
}

// The global serializers of xsd__double, shared by every binding whose
// interface header declares the type extern. Writing is the runtime's own
// (it already writes '.' in any locale); reading goes through
// RyxSoapStringToDouble.

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__double(struct soap*, double* value) { *value = 0; }

SOAP_FMAC3S const char* SOAP_FMAC4S soap_xsd__double2s(struct soap* soap, double value) {
  return soap_double2s(soap, value);
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__double(struct soap* soap, const char* tag, int id,
                                               const double* value, const char* type) {
  return soap_outdouble(soap, tag, id, value, type, kXsdDoubleType);
}

SOAP_FMAC3S int SOAP_FMAC4S soap_s2xsd__double(struct soap* soap, const char* text, double* value) {
  return RyxSoapStringToDouble(soap, text, value);
}

// Reads one element the way the runtime reads a double, but converts its
// text with RyxSoapStringToDouble. Returns the value's address, or null with
// soap->error set: SOAP_TAG_MISMATCH when the element is another (the
// caller offers it to the next member), SOAP_TYPE for an xsi:type of
// another type or a text that is no number.
SOAP_FMAC1 double* SOAP_FMAC2 soap_in_xsd__double(struct soap* soap, const char* tag, double* value,
                                                  const char* type) {
  if (soap_element_begin_in(soap, tag, 0, nullptr)) return nullptr;
  if (*soap->type && (!type || soap_match_att(soap, soap->type, type)) &&
      soap_match_att(soap, soap->type, ":double")) {
    soap->error = SOAP_TYPE;
    soap_revert(soap);
    return nullptr;
  }
  const bool fresh = !value;
  value = static_cast<double*>(soap_id_enter(soap, soap->id, value, kXsdDoubleType, sizeof(double),
                                             nullptr, nullptr, nullptr, nullptr));
  if (!value) return nullptr;
  if (fresh) *value = 0;
  if (*soap->href == '#') {
    // A reference to a value elsewhere in the message (encoded style).
    value =
        static_cast<double*>(soap_id_forward(soap, soap->href, value, 0, kXsdDoubleType,
                                             kXsdDoubleType, sizeof(double), 0, nullptr, nullptr));
  } else if (soap->body) {
    const char* text = soap_value(soap);
    if (!text || RyxSoapStringToDouble(soap, text, value) != SOAP_OK) return nullptr;
  }
  if (soap->body && soap_element_end_in(soap, tag)) return nullptr;
  return value;
}
