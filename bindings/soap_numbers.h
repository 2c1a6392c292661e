// The SOAP runtime's float and double readers as this program needs them:
// '.' is the decimal separator whatever the process's numeric locale (the
// application follows the user's), "INF" and "+INF" read as positive
// infinity, "-INF" as negative infinity, "NaN" as 0; any other text is read
// by NSPR's locale-independent PR_strtod, and a text that PR_strtod does not
// read to its end must scan whole with the runtime's format (in the C
// locale), or the read fails with SOAP_TYPE.
//
// The bindings take them by declaring `extern typedef double xsd__double;`
// in their interface headers and using xsd__double for their double
// members; the generated code then calls the global xsd__double serializers
// defined in soap_numbers.cc (library ryx_soap_numbers, which every binding
// library links). No member is a float, so there is no xsd__float.
//
// Called on the thread that owns |soap|.
#ifndef BINDINGS_SOAP_NUMBERS_H_
#define BINDINGS_SOAP_NUMBERS_H_

struct soap;

// Reads |text| into |*value|. A null |text| leaves |*value| unchanged.
// Returns SOAP_OK, or SOAP_TYPE (also set as |soap|'s error) when the text
// is no number; |*value| is then unchanged.
int RyxSoapStringToDouble(struct soap* soap, const char* text, double* value);
int RyxSoapStringToFloat(struct soap* soap, const char* text, float* value);

#endif  // BINDINGS_SOAP_NUMBERS_H_
