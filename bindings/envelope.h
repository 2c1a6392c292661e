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

// The service's error record inside a fault detail, "<fault><code>..", as the
// fault hook builds it from the detail's elements.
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

// The runtime's DOM element: a detail is kept as read and searched by local
// names (fault_detail.cc).
extern typedef struct soap_dom_element xsd__anyType;

// SOAP 1.1 "detail" and SOAP 1.2 "SOAP-ENV:Detail" of a fault. The service
// writes its error record with or without its namespace prefix, on the record
// or on its members; the runtime matches element names by namespace, so the
// detail's elements are kept as they came (any) and the fault hook finds the
// record among them by local names. After a fault was read, fault holds that
// record, or null when the detail has none.
struct SOAP_ENV__Detail {
  std::vector<xsd__anyType> __any;
  [ ns1__ApiException *fault; ]
};
