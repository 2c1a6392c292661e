// Envelope pieces shared by every service binding: the SOAP request header
// that each call sends and the SOAP fault with the service's error detail.
// Generated once, in the global namespace (soapcpp2 -penv); each service's
// binding lives in a C++ namespace of its own and reaches these through the
// runtime's header and fault hooks.

//gsoap ns1 schema namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema elementForm: unqualified

// The request header. Every element is written, an empty text as an empty
// element, except an absent loginTicket: twelve elements without a ticket,
// thirteen with one. Strings and numbers start empty and zero.
struct SOAP_ENV__Header {
  std::string ns1__applicationToken 1;
  std::string ns1__clientCustomerId 1;
  std::string ns1__clientEmail 1;
  std::string ns1__developerToken 1;
  std::string ns1__email 1;
  std::string *ns1__loginTicket 0;
  LONG64 ns1__operations 1;
  std::string ns1__password 1;
  std::string ns1__requestId 1;
  LONG64 ns1__responseTime 1;
  std::string ns1__token 1;
  LONG64 ns1__units 1;
  std::string ns1__useragent 1;
};

// The service's error record inside a fault detail, unqualified form:
// "<fault><code>..</code></fault>".
class ns1__ApiError {
 public:
  int index 1;
  std::string *field 0;
  int *textIndex 0;
  int *textLength 0;
  std::string *trigger 0;
  int code 1;
  bool isExemptable 1;
  std::string detail 1;
  struct soap *soap;
};

class ns1__ApiException {
 public:
  int code 1;
  bool internal 1;
  std::string *message 0;
  std::string *trigger 0;
  std::vector<ns1__ApiError *> *errors 0;
  struct soap *soap;
};

// The same records in the form the service normally writes them,
// "<ns1:fault><ns1:code>..</ns1:code></ns1:fault>". The runtime matches
// element names by namespace, so each form needs its own reader; the fault
// hook folds this form into SOAP_ENV__Detail::fault (fault_detail.cc).
class ns1__QualifiedApiError {
 public:
  int index `ns1:index` 1;
  std::string *field `ns1:field` 0;
  int *textIndex `ns1:textIndex` 0;
  int *textLength `ns1:textLength` 0;
  std::string *trigger `ns1:trigger` 0;
  int code `ns1:code` 1;
  bool isExemptable `ns1:isExemptable` 1;
  std::string detail `ns1:detail` 1;
  struct soap *soap;
};

class ns1__QualifiedApiException {
 public:
  int code `ns1:code` 1;
  bool internal `ns1:internal` 1;
  std::string *message `ns1:message` 0;
  std::string *trigger `ns1:trigger` 0;
  std::vector<ns1__QualifiedApiError *> *errors `ns1:errors` 0;
  struct soap *soap;
};

// SOAP 1.1 "detail" and SOAP 1.2 "SOAP-ENV:Detail" of a fault. After a fault
// was read, fault holds the service's error record whichever form it came in;
// qualified_fault is the reader's own storage for the prefixed form.
struct SOAP_ENV__Detail {
  ns1__ApiException *fault 0;
  ns1__QualifiedApiException *qualified_fault `ns1:fault` 0;
};
