// The SOAP runtime's float and double readers as this program needs them:
// '.' is the decimal separator whatever the process's numeric locale (the
// application follows the user's), "INF" and "+INF" read as positive
// infinity, "-INF" as negative infinity, "NaN" as 0; any other text is read
// by NSPR's locale-independent PR_strtod, and text left after the number
// must still scan as a number, or the read fails with SOAP_TYPE.
//
// A binding takes them by declaring `extern typedef double xsd__double;` in
// its interface header and using xsd__double for its double members; the
// generated code then calls the global xsd__double serializers defined in
// soap_numbers.cc (library ryx_soap_numbers).
//
// Called on the thread that owns |soap|.
#ifndef SERVICE_SOAP_NUMBERS_H_
#define SERVICE_SOAP_NUMBERS_H_

struct soap;

// Reads |text| into |*value|. A null |text| leaves |*value| unchanged.
// Returns SOAP_OK, or SOAP_TYPE (also set as |soap|'s error) when the text
// is no number; |*value| is then unchanged.
int RyxSoapStringToDouble(struct soap* soap, const char* text, double* value);
int RyxSoapStringToFloat(struct soap* soap, const char* text, float* value);

#endif  // SERVICE_SOAP_NUMBERS_H_
