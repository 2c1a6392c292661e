#include "service/soap_numbers.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include <stdsoap2.h>

#include "platform/nspr.h"

namespace {

// The type number the xsd__double serializers use for the runtime's id
// bookkeeping; requests never share values, so it only needs to be stable.
constexpr int kXsdDoubleType = 0x52595844;

// Reads the special texts and the number; false when the text is no number.
bool ParseNumber(const char* text, const char* scan_format, double* value) {
  if (std::strcmp(text, "INF") == 0 || std::strcmp(text, "+INF") == 0) {
    *value = std::numeric_limits<double>::infinity();
    return true;
  }
  if (std::strcmp(text, "-INF") == 0) {
    *value = -std::numeric_limits<double>::infinity();
    return true;
  }
  if (std::strcmp(text, "NaN") == 0) {
    *value = 0;
    return true;
  }
  char* end = nullptr;
  double number = PR_strtod(text, &end);
  if (end && *end) {
    // Only checks that the text scans; the value stays PR_strtod's, which
    // does not depend on the locale.
    double scratch = 0;
    float scratch_float = 0;
    int scanned = std::strcmp(scan_format, "%g") == 0 ? std::sscanf(text, "%g", &scratch_float)
                                                      : std::sscanf(text, "%lg", &scratch);
    if (scanned != 1) return false;
  }
  *value = number;
  return true;
}

}  // namespace

int RyxSoapStringToDouble(struct soap* soap, const char* text, double* value) {
  if (!text) return SOAP_OK;
  double number = 0;
  if (!ParseNumber(text, "%lg", &number)) return soap->error = SOAP_TYPE;
  *value = number;
  return SOAP_OK;
}

int RyxSoapStringToFloat(struct soap* soap, const char* text, float* value) {
  if (!text) return SOAP_OK;
  double number = 0;
  if (!ParseNumber(text, "%g", &number)) return soap->error = SOAP_TYPE;
  *value = static_cast<float>(number);
  return SOAP_OK;
}

// The global serializers of xsd__double that the generated code of a
// binding calls when its interface header declares the type extern.

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__double(struct soap*, double* value) {
  *value = 0;
}

SOAP_FMAC3S const char* SOAP_FMAC4S soap_xsd__double2s(struct soap* soap, double value) {
  return soap_double2s(soap, value);
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__double(struct soap* soap, const char* tag, int id,
                                              const double* value, const char* type) {
  return soap_outdouble(soap, tag, id, value, type, kXsdDoubleType);
}

SOAP_FMAC3S int SOAP_FMAC4S soap_s2xsd__double(struct soap* soap, const char* text,
                                              double* value) {
  return RyxSoapStringToDouble(soap, text, value);
}

SOAP_FMAC1 double* SOAP_FMAC2 soap_in_xsd__double(struct soap* soap, const char* tag,
                                                double* value, const char*) {
  if (soap_element_begin_in(soap, tag, 0, nullptr)) return nullptr;
  if (!value) {
    value = static_cast<double*>(soap_malloc(soap, sizeof(double)));
    if (!value) return nullptr;
    *value = 0;
  }
  if (soap->body && !soap->null) {
    const char* text = soap_value(soap);
    if (!text || RyxSoapStringToDouble(soap, text, value) != SOAP_OK) return nullptr;
  }
  if (soap->body && soap_element_end_in(soap, tag)) return nullptr;
  return value;
}
