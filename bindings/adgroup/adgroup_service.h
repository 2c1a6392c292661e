// Interface of the ad group service ("AdGroupService", API version 7) for
// soapcpp2. The generated code lives in the C++ namespace `ags`; every type
// the service carries has its own copy here, independent of the other
// services' copies. Members stand in wire order: a plain member is required
// and always written, a pointer is optional, a pointer to a vector is an
// optional repeated element without a wrapper.
//
// Every proxy method and call stub returns the runtime's status: SOAP_OK
// after a complete exchange, SOAP_EOM when the proxy has no context, a fault
// status with the fault left in the context, or the transport's or parser's
// error. A proxy, its context and everything a call read belong to one
// thread; what a response points to lives until the proxy is destroyed.

//gsoap ns1 service name:      AdGroup
//gsoap ns1 service type:      AdGroupInterface
//gsoap ns1 service location:  https://@RYX_SERVICE_HOST@/api/brovant/v7/AdGroupService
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

enum ns1__AdGroupStatus {
  ns1__AdGroupStatus__Enabled = 0,
  ns1__AdGroupStatus__Paused = 1,
  ns1__AdGroupStatus__Deleted = 2
};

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

class ns1__AdGroup {
 public:
  int campaignId 1;
  int id 1;
  LONG64 *maxContentCpc 0;  // micros
  LONG64 *maxCpc 0;         // micros
  LONG64 *maxCpm 0;         // micros
  std::string *name 0;
  enum ns1__AdGroupStatus *status 0;
  struct soap *soap;
};

class ns1__StatsRecord {
 public:
  xsd__double averagePosition 1;
  LONG64 clicks 1;
  xsd__double conversionRate 1;
  LONG64 conversions 1;
  LONG64 cost 1;  // micros
  LONG64 id 1;    // the ad group's service id
  LONG64 impressions 1;
  struct soap *soap;
};

// The element names differ between operations on purpose: they are the
// service's ("ns1:campaignID" here, "ns1:campaignId" in getAdGroupStats).

class _ns1__getAdGroupList {
 public:
  std::vector<int> *adgroupIDs 0;
  struct soap *soap;
};
class _ns1__getAdGroupListResponse {
 public:
  std::vector<ns1__AdGroup *> *getAdGroupListReturn 0;
  struct soap *soap;
};

class _ns1__getAllAdGroups {
 public:
  int campaignID 1;
  struct soap *soap;
};
class _ns1__getAllAdGroupsResponse {
 public:
  std::vector<ns1__AdGroup *> *getAllAdGroupsReturn 0;
  struct soap *soap;
};

class _ns1__getAdGroup {
 public:
  int adGroupId 1;
  struct soap *soap;
};
class _ns1__getAdGroupResponse {
 public:
  ns1__AdGroup *getAdGroupReturn 0;
  struct soap *soap;
};

class _ns1__addAdGroup {
 public:
  int campaignID 1;
  ns1__AdGroup *newData 0;
  struct soap *soap;
};
class _ns1__addAdGroupResponse {
 public:
  ns1__AdGroup *addAdGroupReturn 0;
  struct soap *soap;
};

class _ns1__addAdGroupList {
 public:
  int campaignID 1;
  std::vector<ns1__AdGroup *> *newData 0;
  struct soap *soap;
};
class _ns1__addAdGroupListResponse {
 public:
  std::vector<ns1__AdGroup *> *addAdGroupListReturn 0;
  struct soap *soap;
};

class _ns1__updateAdGroup {
 public:
  ns1__AdGroup *changedData 0;
  struct soap *soap;
};
class _ns1__updateAdGroupResponse {
 public:
  struct soap *soap;
};

class _ns1__updateAdGroupList {
 public:
  std::vector<ns1__AdGroup *> *changedData 0;
  struct soap *soap;
};
class _ns1__updateAdGroupListResponse {
 public:
  struct soap *soap;
};

class _ns1__getAdGroupStats {
 public:
  int campaignId 1;
  std::vector<int> *adGroupIds 0;
  xsd__date startDay 1;
  xsd__date endDay 1;
  bool inPST 1;
  struct soap *soap;
};
class _ns1__getAdGroupStatsResponse {
 public:
  std::vector<ns1__StatsRecord *> *getAdGroupStatsReturn 0;
  struct soap *soap;
};

// Operations, in the proxy's method order. Every request carries an empty
// SOAPAction.

//gsoap ns1 service method-style:    getAdGroupList document
//gsoap ns1 service method-encoding: getAdGroupList literal
//gsoap ns1 service method-action:   getAdGroupList ""
int __ns1__getAdGroupList(_ns1__getAdGroupList *ns1__getAdGroupList,
                          _ns1__getAdGroupListResponse *ns1__getAdGroupListResponse);

//gsoap ns1 service method-style:    getAllAdGroups document
//gsoap ns1 service method-encoding: getAllAdGroups literal
//gsoap ns1 service method-action:   getAllAdGroups ""
int __ns1__getAllAdGroups(_ns1__getAllAdGroups *ns1__getAllAdGroups,
                          _ns1__getAllAdGroupsResponse *ns1__getAllAdGroupsResponse);

//gsoap ns1 service method-style:    getAdGroup document
//gsoap ns1 service method-encoding: getAdGroup literal
//gsoap ns1 service method-action:   getAdGroup ""
int __ns1__getAdGroup(_ns1__getAdGroup *ns1__getAdGroup,
                      _ns1__getAdGroupResponse *ns1__getAdGroupResponse);

//gsoap ns1 service method-style:    addAdGroup document
//gsoap ns1 service method-encoding: addAdGroup literal
//gsoap ns1 service method-action:   addAdGroup ""
int __ns1__addAdGroup(_ns1__addAdGroup *ns1__addAdGroup,
                      _ns1__addAdGroupResponse *ns1__addAdGroupResponse);

//gsoap ns1 service method-style:    addAdGroupList document
//gsoap ns1 service method-encoding: addAdGroupList literal
//gsoap ns1 service method-action:   addAdGroupList ""
int __ns1__addAdGroupList(_ns1__addAdGroupList *ns1__addAdGroupList,
                          _ns1__addAdGroupListResponse *ns1__addAdGroupListResponse);

//gsoap ns1 service method-style:    updateAdGroup document
//gsoap ns1 service method-encoding: updateAdGroup literal
//gsoap ns1 service method-action:   updateAdGroup ""
int __ns1__updateAdGroup(_ns1__updateAdGroup *ns1__updateAdGroup,
                         _ns1__updateAdGroupResponse *ns1__updateAdGroupResponse);

//gsoap ns1 service method-style:    updateAdGroupList document
//gsoap ns1 service method-encoding: updateAdGroupList literal
//gsoap ns1 service method-action:   updateAdGroupList ""
int __ns1__updateAdGroupList(_ns1__updateAdGroupList *ns1__updateAdGroupList,
                             _ns1__updateAdGroupListResponse *ns1__updateAdGroupListResponse);

//gsoap ns1 service method-style:    getAdGroupStats document
//gsoap ns1 service method-encoding: getAdGroupStats literal
//gsoap ns1 service method-action:   getAdGroupStats ""
int __ns1__getAdGroupStats(_ns1__getAdGroupStats *ns1__getAdGroupStats,
                           _ns1__getAdGroupStatsResponse *ns1__getAdGroupStatsResponse);
