// Interface of the creative service ("CreativeService", API version 7) for
// soapcpp2. The generated code lives in the C++ namespace `crs`; every type
// the service carries has its own copy here, in this service's member order.
// Members stand in wire order: a plain member is required and always
// written, a pointer is optional, a pointer to a vector is an optional
// repeated element without a wrapper.
//
// Every proxy method and call stub returns the runtime's status: SOAP_OK
// after a complete exchange, SOAP_EOM when the proxy has no context, a fault
// status with the fault left in the context, or the transport's or parser's
// error. A proxy, its context and everything a call read belong to one
// thread; what a response points to lives until the proxy is destroyed.

//gsoap ns1 service name:      Creative
//gsoap ns1 service type:      CreativeInterface
//gsoap ns1 service location:  https://@RYX_SERVICE_HOST@/api/brovant/v7/CreativeService
//gsoap ns1 service namespace: https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema namespace:  https://@RYX_SERVICE_HOST@/api/brovant/v7
//gsoap ns1 schema elementForm:   qualified
//gsoap ns1 schema attributeForm: unqualified

typedef std::string xsd__date;
// Doubles are read by the program's own locale-independent reader
// (bindings/soap_numbers.h), whose global serializers every binding shares.
extern typedef double xsd__double;

// Request header elements of the service's schema. The header every call
// sends is the envelope's; these are reached only through the element
// dispatch.
typedef std::string _ns1__email;
typedef std::string _ns1__password;
typedef std::string _ns1__useragent;
typedef std::string _ns1__token;
typedef std::string _ns1__applicationToken;
typedef std::string _ns1__developerToken;
typedef std::string _ns1__clientEmail;
typedef std::string _ns1__clientCustomerId;
typedef LONG64 _ns1__responseTime;
typedef LONG64 _ns1__operations;
typedef LONG64 _ns1__units;
typedef std::string _ns1__requestId;

enum ns1__AdStatus {
  ns1__AdStatus__Enabled = 0,
  ns1__AdStatus__Disabled = 1,
  ns1__AdStatus__Paused = 2
};

enum ns1__ImageType {
  ns1__ImageType__image = 0,
  ns1__ImageType__dynamicImage = 1,
  ns1__ImageType__flash = 2
};

// Image bytes, inline base64; a DIME attachment of a reply is bound to the
// value whose element carries its id.
class xsd__base64Binary {
 public:
  unsigned char *__ptr;
  int __size;
  char *id;
  char *type;
  char *options;
  struct soap *soap;
};

class ns1__ApiError {
 public:
  int index 1;  // position of the creative in the request's list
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

class ns1__Image {
 public:
  xsd__base64Binary *data 0;
  int *height 0;
  std::string *imageUrl 0;
  std::string *mimeType 0;
  std::string name 1;
  std::string *thumbnailUrl 0;
  enum ns1__ImageType *type 0;
  int *width 0;
  struct soap *soap;
};

class ns1__Creative {
 public:
  int adGroupId 1;
  std::string *description1 0;
  std::string *description2 0;
  std::string destinationUrl 1;
  bool disapproved 1;
  std::string displayUrl 1;
  std::string *exemptionRequest 0;
  std::string *headline 0;
  int id 1;
  ns1__Image *image 0;  // set only on image ads
  enum ns1__AdStatus *status 0;
  struct soap *soap;
};

class ns1__LanguageTarget {
 public:
  std::vector<std::string> *languages 0;
  struct soap *soap;
};

// The policy check sends the campaign's own targeting, which goes on the
// wire in the campaign service's order: cities, countries, metros, regions.
class ns1__GeoTarget {
 public:
  std::vector<std::string> *cities 0;
  std::vector<std::string> *countries 0;
  std::vector<std::string> *metros 0;
  std::vector<std::string> *regions 0;
  struct soap *soap;
};

class ns1__StatsRecord {
 public:
  xsd__double averagePosition 1;
  LONG64 clicks 1;
  xsd__double conversionRate 1;
  LONG64 conversions 1;
  LONG64 cost 1;  // micros
  LONG64 id 1;    // the creative's service id
  LONG64 impressions 1;
  struct soap *soap;
};

// Element names are the service's: updateCreatives sends its list as
// "ns1:creative", in the singular.

class _ns1__getAllCreatives {
 public:
  int adGroupId 1;
  struct soap *soap;
};
class _ns1__getAllCreativesResponse {
 public:
  std::vector<ns1__Creative *> *getAllCreativesReturn 0;
  struct soap *soap;
};

class _ns1__getAllCreativesList {
 public:
  std::vector<int> *adGroupIds 0;
  struct soap *soap;
};
class _ns1__getAllCreativesListResponse {
 public:
  std::vector<ns1__Creative *> *getAllCreativesListReturn 0;
  struct soap *soap;
};

class _ns1__getActiveCreatives {
 public:
  int adGroupId 1;
  struct soap *soap;
};
class _ns1__getActiveCreativesResponse {
 public:
  std::vector<ns1__Creative *> *getActiveCreativesReturn 0;
  struct soap *soap;
};

class _ns1__getActiveCreativesList {
 public:
  std::vector<int> *adGroupIds 0;
  struct soap *soap;
};
class _ns1__getActiveCreativesListResponse {
 public:
  std::vector<ns1__Creative *> *getActiveCreativesListReturn 0;
  struct soap *soap;
};

class _ns1__getCreative {
 public:
  int adGroupId 1;
  int creativeId 1;
  struct soap *soap;
};
class _ns1__getCreativeResponse {
 public:
  ns1__Creative *getCreativeReturn 0;
  struct soap *soap;
};

class _ns1__addCreative {
 public:
  ns1__Creative *creative 0;
  struct soap *soap;
};
class _ns1__addCreativeResponse {
 public:
  ns1__Creative *addCreativeReturn 0;
  struct soap *soap;
};

class _ns1__addCreativeList {
 public:
  std::vector<ns1__Creative *> *creatives 0;
  struct soap *soap;
};
class _ns1__addCreativeListResponse {
 public:
  std::vector<ns1__Creative *> *addCreativeListReturn 0;
  struct soap *soap;
};

class _ns1__getCreativeStats {
 public:
  int adGroupId 1;
  std::vector<int> *creativeIds 0;
  xsd__date startDay 1;
  xsd__date endDay 1;
  bool inPST 1;
  struct soap *soap;
};
class _ns1__getCreativeStatsResponse {
 public:
  std::vector<ns1__StatsRecord *> *getCreativeStatsReturn 0;
  struct soap *soap;
};

class _ns1__updateCreatives {
 public:
  std::vector<ns1__Creative *> *creative 0;
  struct soap *soap;
};
class _ns1__updateCreativesResponse {
 public:
  struct soap *soap;
};

class _ns1__checkCreative {
 public:
  ns1__Creative *creative 0;
  ns1__LanguageTarget *languageTarget 0;
  ns1__GeoTarget *geoTarget 0;
  struct soap *soap;
};
class _ns1__checkCreativeResponse {
 public:
  std::vector<ns1__ApiError *> *checkCreativeReturn 0;
  struct soap *soap;
};

class _ns1__checkCreativeList {
 public:
  std::vector<ns1__Creative *> *creatives 0;
  ns1__LanguageTarget *languageTarget 0;
  ns1__GeoTarget *geoTarget 0;
  struct soap *soap;
};
class _ns1__checkCreativeListResponse {
 public:
  std::vector<ns1__ApiError *> *checkCreativeListReturn 0;
  struct soap *soap;
};

// Operations, in the proxy's method order. Every request carries an empty
// SOAPAction.

//gsoap ns1 service method-style:    getAllCreatives document
//gsoap ns1 service method-encoding: getAllCreatives literal
//gsoap ns1 service method-action:   getAllCreatives ""
int __ns1__getAllCreatives(_ns1__getAllCreatives *ns1__getAllCreatives,
                           _ns1__getAllCreativesResponse *ns1__getAllCreativesResponse);

//gsoap ns1 service method-style:    getAllCreativesList document
//gsoap ns1 service method-encoding: getAllCreativesList literal
//gsoap ns1 service method-action:   getAllCreativesList ""
int __ns1__getAllCreativesList(
    _ns1__getAllCreativesList *ns1__getAllCreativesList,
    _ns1__getAllCreativesListResponse *ns1__getAllCreativesListResponse);

//gsoap ns1 service method-style:    getActiveCreatives document
//gsoap ns1 service method-encoding: getActiveCreatives literal
//gsoap ns1 service method-action:   getActiveCreatives ""
int __ns1__getActiveCreatives(_ns1__getActiveCreatives *ns1__getActiveCreatives,
                              _ns1__getActiveCreativesResponse *ns1__getActiveCreativesResponse);

//gsoap ns1 service method-style:    getActiveCreativesList document
//gsoap ns1 service method-encoding: getActiveCreativesList literal
//gsoap ns1 service method-action:   getActiveCreativesList ""
int __ns1__getActiveCreativesList(
    _ns1__getActiveCreativesList *ns1__getActiveCreativesList,
    _ns1__getActiveCreativesListResponse *ns1__getActiveCreativesListResponse);

//gsoap ns1 service method-style:    getCreative document
//gsoap ns1 service method-encoding: getCreative literal
//gsoap ns1 service method-action:   getCreative ""
int __ns1__getCreative(_ns1__getCreative *ns1__getCreative,
                       _ns1__getCreativeResponse *ns1__getCreativeResponse);

//gsoap ns1 service method-style:    addCreative document
//gsoap ns1 service method-encoding: addCreative literal
//gsoap ns1 service method-action:   addCreative ""
int __ns1__addCreative(_ns1__addCreative *ns1__addCreative,
                       _ns1__addCreativeResponse *ns1__addCreativeResponse);

//gsoap ns1 service method-style:    addCreativeList document
//gsoap ns1 service method-encoding: addCreativeList literal
//gsoap ns1 service method-action:   addCreativeList ""
int __ns1__addCreativeList(_ns1__addCreativeList *ns1__addCreativeList,
                           _ns1__addCreativeListResponse *ns1__addCreativeListResponse);

//gsoap ns1 service method-style:    getCreativeStats document
//gsoap ns1 service method-encoding: getCreativeStats literal
//gsoap ns1 service method-action:   getCreativeStats ""
int __ns1__getCreativeStats(_ns1__getCreativeStats *ns1__getCreativeStats,
                            _ns1__getCreativeStatsResponse *ns1__getCreativeStatsResponse);

//gsoap ns1 service method-style:    updateCreatives document
//gsoap ns1 service method-encoding: updateCreatives literal
//gsoap ns1 service method-action:   updateCreatives ""
int __ns1__updateCreatives(_ns1__updateCreatives *ns1__updateCreatives,
                           _ns1__updateCreativesResponse *ns1__updateCreativesResponse);

//gsoap ns1 service method-style:    checkCreative document
//gsoap ns1 service method-encoding: checkCreative literal
//gsoap ns1 service method-action:   checkCreative ""
int __ns1__checkCreative(_ns1__checkCreative *ns1__checkCreative,
                         _ns1__checkCreativeResponse *ns1__checkCreativeResponse);

//gsoap ns1 service method-style:    checkCreativeList document
//gsoap ns1 service method-encoding: checkCreativeList literal
//gsoap ns1 service method-action:   checkCreativeList ""
int __ns1__checkCreativeList(_ns1__checkCreativeList *ns1__checkCreativeList,
                             _ns1__checkCreativeListResponse *ns1__checkCreativeListResponse);
